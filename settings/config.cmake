# The Qt side of the settings: the message and error boxes (used by every form) and the
# configuration dialog (module Config). Included from settings/CMakeLists.txt when Qt is on.
add_library(tavrinth_qtboxes STATIC qtboxes.cpp qtboxes.h)
target_link_libraries(tavrinth_qtboxes PUBLIC tavrinth_engine Qt6::Widgets PRIVATE tavrinth_warnings)

if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/config.cpp)
  add_library(tavrinth_config STATIC
    config.cpp config.h
    configdialogs.cpp configdialogs.h
  )
  set_target_properties(tavrinth_config PROPERTIES AUTOMOC ON)
  target_link_libraries(tavrinth_config
    PUBLIC tavrinth_settings tavrinth_scaling tavrinth_qtboxes Qt6::Widgets
    PRIVATE tavrinth_warnings)
endif()
