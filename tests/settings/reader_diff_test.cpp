// The windowed reader against the whole-file reference, over generated files from a fixed seed.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "referencereader.h"
#include "settings/settingsfile.h"
#include "settingstestutil.h"

namespace tav {
namespace {

using testing::ReferenceLoad;
using testing::ReferenceResult;
using testing::WindowedLoad;

constexpr unsigned kSeed = 20261222;

class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Bytes mostly of text and line ends; end-of-text bytes rare enough that files run long.
    std::string RandomBytes(int maxLength) {
        static const char kAlphabet[] = {'a', 'b', ' ', '\t', '\r', '\n', '\xe9', '\xff'};
        std::string out(static_cast<std::size_t>(Below(maxLength + 1)), 'a');
        const int lineEndWeight = 1 + Below(200);  // from ends everywhere to long lines
        for (char& c : out) {
            const int r = Below(10000);
            if (r < 2) {
                c = r == 0 ? '\0' : '\x1a';
            } else if (r < 2 + lineEndWeight * 10) {
                c = "\r\n"[Below(2)];
            } else {
                c = kAlphabet[Below(sizeof kAlphabet)];
            }
        }
        return out;
    }

    std::string LineEnd() {
        static const char* kEnds[] = {"\r\n", "\n", "\r"};
        return kEnds[Below(3)];
    }

    // Lines whose lengths sit around the 255 cut and the 4096 window, with mixed ends.
    std::string LongLines() {
        static const int kAround[] = {0, 254, 255, 256, 300, 4093, 4094, 4095, 4096};
        std::string out;
        const int lines = 1 + Below(5);
        for (int i = 0; i < lines; ++i) {
            const int len = std::max(0, kAround[Below(9)] + Below(5) - 2);
            out += std::string(static_cast<std::size_t>(len), static_cast<char>('a' + i));
            if (i + 1 < lines || Below(2) == 0) {
                out += LineEnd();
            }
        }
        return out;
    }

    // Lone CRs only, around one, two or three windows; sometimes one LF near an edge.
    std::string CrOnly() {
        const int size = 4096 * (1 + Below(3)) + Below(11) - 5;
        std::string out;
        const int lineLength = 1 + Below(80);
        while (static_cast<int>(out.size()) < size) {
            out += static_cast<int>(out.size() % (lineLength + 1)) == lineLength ? '\r' : 'c';
        }
        if (Below(2) == 0) {
            const int near = Below(2) == 0 ? 4096 + Below(7) - 3 : 1 + Below(3) - 1;
            out[static_cast<std::size_t>(std::min(near, size - 1))] = '\n';
        }
        return out;
    }

    // A CR LF placed so that its CR is the last byte of a window, or right next to it.
    std::string SplitPair() {
        std::string out = "x\n";
        out += std::string(static_cast<std::size_t>(4093 + Below(3) - 1), 'p');
        out += "\r\n" + std::string(static_cast<std::size_t>(Below(300)), 'q') + LineEnd() + "r";
        return out;
    }

    // Ordinary lines with a Ctrl-Z or NUL dropped in near a window edge or anywhere.
    std::string WithEndOfText() {
        std::string out;
        while (out.size() < 9000) {
            out += std::string(static_cast<std::size_t>(Below(120)), 'w') + LineEnd();
        }
        const std::size_t at = Below(2) == 0 ? static_cast<std::size_t>(4096 + Below(5) - 2)
                                             : static_cast<std::size_t>(Below(9000));
        out[at] = Below(2) == 0 ? '\x1a' : '\0';
        return out;
    }

    std::string Any() {
        switch (Below(5)) {
            case 0:
                return RandomBytes(13000);
            case 1:
                return LongLines();
            case 2:
                return CrOnly();
            case 3:
                return SplitPair();
            default:
                return WithEndOfText();
        }
    }

  private:
    std::mt19937 rng_;
};

std::string Describe(const std::string& bytes) {
    return "input #bytes=" + std::to_string(bytes.size()) + " (seed " + std::to_string(kSeed) + ")";
}

TEST(ReaderDifferential, WindowedReaderMatchesWholeFileReference) {
    Generator gen(kSeed);
    int failures = 0;
    int errors = 0;
    for (int i = 0; i < 3000 && failures < 5; ++i) {
        const std::string bytes = gen.Any();
        const std::size_t capacity = gen.Below(8) == 0 ? 1 + gen.Below(40) : 16380;
        const ReferenceResult expected = ReferenceLoad(bytes, capacity);
        const ReferenceResult got = WindowedLoad(bytes, capacity, static_cast<unsigned>(i));
        errors += expected.error.has_value() ? 1 : 0;
        if (got != expected) {
            ++failures;
            ADD_FAILURE() << "case " << i << ": " << Describe(bytes) << ", reference "
                          << expected.lines.size() << " lines, error "
                          << expected.error.value_or("none") << "; reader " << got.lines.size()
                          << " lines, error " << got.error.value_or("none");
        }
    }
    // The generator must reach both outcomes, or the comparison proves little.
    EXPECT_GT(errors, 300);
    EXPECT_LT(errors, 2700);
}

// The same through real files, whose reads fill the window in whole blocks.
TEST(ReaderDifferential, RealFilesMatchTheReference) {
    Generator gen(kSeed + 1);
    testing::TempDir dir;
    for (int i = 0; i < 300; ++i) {
        const std::string bytes = gen.Any();
        dir.Write("f.dat", bytes);
        const ReferenceResult expected = ReferenceLoad(bytes, 16380);
        ReferenceResult got;
        TextList list;
        try {
            LoadFromFile(list, dir.File("f.dat"));
        } catch (const LibraryError& e) {
            got.error = e.what();
        }
        got.lines = list.ToVector();
        ASSERT_EQ(got, expected) << "case " << i << ": " << Describe(bytes);
    }
}

}  // namespace
}  // namespace tav
