# Every target links tavrinth_warnings, so the warning set is one place.
add_library(tavrinth_warnings INTERFACE)
target_compile_options(tavrinth_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnull-dereference -Wnon-virtual-dtor)
target_compile_definitions(tavrinth_warnings INTERFACE _GLIBCXX_ASSERTIONS)
if(TAVRINTH_WERROR)
  target_compile_options(tavrinth_warnings INTERFACE -Werror)
endif()
if(TAVRINTH_SANITIZE)
  target_compile_options(tavrinth_warnings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tavrinth_warnings INTERFACE -fsanitize=address,undefined)
endif()
