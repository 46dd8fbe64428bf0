# The Qt side of the settings: the configuration dialog (module Config), which reports through
# the program's own boxes (qtboxes/). Included from settings/CMakeLists.txt when Qt is on.
add_library(tavrinth_config STATIC
  config.cpp config.h
  configdialogs.cpp configdialogs.h
)
set_target_properties(tavrinth_config PROPERTIES AUTOMOC ON)
target_link_libraries(tavrinth_config
  PUBLIC tavrinth_settings tavrinth_scaling tavrinth_qtboxes Qt6::Widgets
  PRIVATE tavrinth_warnings)
