# One static library per subsystem folder. Sources are picked up from the folder
# (and the listed sub-folders), so adding a unit needs no edit here.
function(kel_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINK" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A subsystem without units yet: keep the dependency chain intact.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# One GoogleTest executable per subsystem test folder (with its sub-folders, which mirror the
# library's), sharing one main. NO_WIDGETS: the main runs a QGuiApplication and the suite links
# no Qt Widgets.
function(kel_add_test_suite name dir)
  cmake_parse_arguments(ARG "NO_WIDGETS" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/*.h")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(ARG_NO_WIDGETS)
    target_link_libraries(${name} PRIVATE kel_test_main_gui ${ARG_LINK})
  else()
    target_link_libraries(${name} PRIVATE kel_test_main ${ARG_LINK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# Writes the direct links of every target of the build, one "target|link,link" per line, for
# the layering check (cmake/CheckLayering.cmake). Call once after all folders are added.
function(kel_write_link_map file)
  set(text "")
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(links ${target} LINK_LIBRARIES)
      endif()
      if(NOT links)
        set(links "")
      endif()
      string(REPLACE ";" "," links "${links}")
      string(APPEND text "${target}|${links}\n")
    endforeach()
  endwhile()
  file(WRITE ${file} "${text}")
endfunction()
