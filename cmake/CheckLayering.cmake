cmake_minimum_required(VERSION 3.25)
# Layering check, run as a CTest test:
#   cmake -DKEL_SOURCE_DIR=<tree with src/ and tests/> -DKEL_LINKS_FILE=<kel_links.txt> -P CheckLayering.cmake
# Fails on an include of a header from a higher library, on a link from a library to one at its
# own level or above, on Qt Widgets below kel_coreui, and on kel_sim linked by a library (only
# the program and the test, fuzz, bench and tool programs link the simulated analysers).
# Two narrower rules: the libraries above the shell reach it only through its context headers
# (app/appcontext.h, app/appservices.h), and the device layer (kel_acquisition) neither brings
# Qt Widgets along nor includes a header of the widget libraries (coreui, signals).
# KEL_LINKS_FILE is written at configure time (kel_write_link_map): one "target|links" per line.

# Levels of the library folders under src/. A folder missing here fails the check, so a new
# library gets its place in this table.
set(levels
  platform 0
  core 1
  coreui 2
  signals 3
  acquisition 4
  decoding 5
  acquisitionui 5
  windows 6
  waveview 7
  app 8
  search 9
  trigger 9
  settings 10)
# platform/sim (kel_sim) stands on kel_core: it may include platform and core.
set(sim_level 1)
# The kinds of window in settings/, each a sub-folder, with levels of their own: a kind uses
# only kinds below it (the project settings dialog hosts the option frames); kinds on one level
# stand apart. The units at the folder's top level are the installers, which may use every kind
# and which no kind includes.
set(settings_kinds
  options 0
  editors 0
  exports 0
  dialog 1)
# The headers of app that the libraries above it may include (their code, not their tests).
set(app_context_headers app/appcontext.h app/appservices.h)
# The device layer, and the widget libraries it may not reach although they are below it.
set(device_layer acquisition)
set(widget_libraries coreui signals)

list(LENGTH settings_kinds n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET settings_kinds ${i} kind)
  list(GET settings_kinds ${j} level)
  set(kind_level_${kind} ${level})
endforeach()

list(LENGTH levels n)
math(EXPR last "${n} - 1")
set(folders)
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET levels ${i} folder)
  list(GET levels ${j} level)
  set(level_${folder} ${level})
  list(APPEND folders ${folder})
endforeach()

set(violations 0)
macro(violation text)
  message("layering: ${text}")
  math(EXPR violations "${violations} + 1")
endmacro()

# Library of a path below src/ ("core/x.h", "platform/sim/kmcsim.h"): sets lib, or "" when the
# first folder is not a library folder (system headers, same-folder includes).
function(library_of path out)
  set(result "")
  if(path MATCHES "^platform/sim/")
    set(result sim)
  elseif(path MATCHES "^([A-Za-z0-9_]+)/")
    set(first ${CMAKE_MATCH_1})
    if(DEFINED level_${first})
      set(result ${first})
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(level_of lib out)
  if(lib STREQUAL "sim")
    set(${out} ${sim_level} PARENT_SCOPE)
  else()
    set(${out} ${level_${lib}} PARENT_SCOPE)
  endif()
endfunction()

# May code of library `from` use library `to`? Same library, or strictly lower; kel_sim only
# from kel_sim itself (and from programs, which are not checked here), and kel_sim uses what
# kel_core may use and kel_core itself.
function(may_use from to out)
  set(ok FALSE)
  if(from STREQUAL to)
    set(ok TRUE)
  elseif(NOT to STREQUAL "sim")
    level_of(${from} a)
    level_of(${to} b)
    if(b LESS a OR (from STREQUAL "sim" AND to STREQUAL "core"))
      set(ok TRUE)
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# An include between two units of settings/: a kind includes its own units and those of the
# kinds below it, never an installer; an installer includes anything of settings/.
function(check_settings_kind rel header)
  if(NOT rel MATCHES "^src/settings/([A-Za-z0-9_]+)/")
    return()
  endif()
  set(from ${CMAKE_MATCH_1})
  if(NOT DEFINED kind_level_${from})
    violation("${rel}: src/settings/${from} is not in the kind table of cmake/CheckLayering.cmake")
  elseif(NOT header MATCHES "^settings/([A-Za-z0-9_]+)/")
    violation("${rel} includes \"${header}\": the kinds of settings include no installer")
  else()
    set(to ${CMAKE_MATCH_1})
    if(NOT to STREQUAL from
       AND NOT (DEFINED kind_level_${to} AND kind_level_${to} LESS kind_level_${from}))
      violation("${rel} includes \"${header}\": settings/${to} is not below settings/${from}")
    endif()
  endif()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

# Every include of the files under `dir` (without those under `skip`), checked as code of
# library `lib`. Tests may also use the simulated analysers.
function(check_includes dir lib tests skip)
  file(GLOB_RECURSE files "${dir}/*.h" "${dir}/*.cpp")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${KEL_SOURCE_DIR}" "${file}")
    if(NOT skip STREQUAL "" AND rel MATCHES "^${skip}/")
      continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      library_of(${header} to)
      if(to STREQUAL "")
        continue()
      endif()
      if(tests AND to STREQUAL "sim")
        continue()
      endif()
      # The program's main is the one source of src/app that sets the simulators up. It belongs
      # to the program, not to kel_app: it links every library and installs the services of the
      # subsystems above the shell.
      if(rel STREQUAL "src/app/main.cpp")
        continue()
      endif()
      may_use(${lib} ${to} ok)
      if(ok AND NOT tests AND lib STREQUAL "settings" AND to STREQUAL "settings")
        check_settings_kind("${rel}" "${header}")
      endif()
      if(NOT ok)
        violation("${rel} includes \"${header}\": ${to} is not below ${lib}")
      elseif(NOT tests AND to STREQUAL "app" AND NOT lib STREQUAL "app"
             AND NOT header IN_LIST app_context_headers)
        violation("${rel} includes \"${header}\": ${lib} reaches app only through app/appcontext.h and app/appservices.h")
      elseif(lib IN_LIST device_layer AND to IN_LIST widget_libraries)
        violation("${rel} includes \"${header}\": the device layer ${lib} includes no widget library (${to})")
      endif()
    endforeach()
  endforeach()
  set(violations ${violations} PARENT_SCOPE)
endfunction()

get_filename_component(KEL_SOURCE_DIR "${KEL_SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${KEL_SOURCE_DIR}/src")
  message(FATAL_ERROR "layering: no src folder under '${KEL_SOURCE_DIR}'")
endif()

# Includes: every library folder of src/, and every test folder named after a library.
file(GLOB entries RELATIVE "${KEL_SOURCE_DIR}/src" "${KEL_SOURCE_DIR}/src/*")
foreach(entry IN LISTS entries)
  if(NOT IS_DIRECTORY "${KEL_SOURCE_DIR}/src/${entry}")
    continue()
  endif()
  if(NOT DEFINED level_${entry})
    violation("src/${entry} is not in the level table of cmake/CheckLayering.cmake")
    continue()
  endif()
  if(entry STREQUAL "platform")
    # platform/sim is kel_sim; the other sub-folders belong to kel_platform.
    check_includes("${KEL_SOURCE_DIR}/src/platform" platform FALSE "src/platform/sim")
    check_includes("${KEL_SOURCE_DIR}/src/platform/sim" sim FALSE "")
  else()
    check_includes("${KEL_SOURCE_DIR}/src/${entry}" ${entry} FALSE "")
  endif()
endforeach()

if(IS_DIRECTORY "${KEL_SOURCE_DIR}/tests")
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${KEL_SOURCE_DIR}/tests/${folder}")
      check_includes("${KEL_SOURCE_DIR}/tests/${folder}" ${folder} TRUE "")
    endif()
  endforeach()
endif()

# Links: kel_<folder> (and kel_sim) may link only libraries below it; Qt Widgets not below
# kel_coreui, not even through the libraries they link, nor in their test suites.
if(DEFINED KEL_LINKS_FILE)
  if(NOT EXISTS "${KEL_LINKS_FILE}")
    message(FATAL_ERROR "layering: link map '${KEL_LINKS_FILE}' is missing (configure again)")
  endif()
  file(STRINGS "${KEL_LINKS_FILE}" entries)
  set(targets)
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "|" bar)
    if(bar LESS 1)
      continue()
    endif()
    string(SUBSTRING "${entry}" 0 ${bar} target)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${entry}" ${from} -1 deps)
    string(REPLACE "," ";" deps "${deps}")
    set(links_${target} "${deps}")
    list(APPEND targets ${target})
  endforeach()

  foreach(target IN LISTS targets)
    if(NOT target MATCHES "^kel_([a-z]+)(_tests)?$")
      continue()
    endif()
    set(lib ${CMAKE_MATCH_1})
    set(suite "${CMAKE_MATCH_2}")
    if(NOT lib STREQUAL "sim" AND NOT DEFINED level_${lib})
      continue()
    endif()
    # A test suite is a program: it may link anything; only the widget rule applies to it.
    foreach(dep IN LISTS links_${target})
      if(suite)
        break()
      endif()
      if(dep STREQUAL "kel_sim" AND NOT lib STREQUAL "sim")
        violation("${target} links kel_sim: only the program and the test programs may")
      elseif(dep MATCHES "^kel_([a-z]+)$")
        set(to ${CMAKE_MATCH_1})
        if(to STREQUAL "sim" OR DEFINED level_${to})
          may_use(${lib} ${to} ok)
          if(NOT ok)
            violation("${target} links ${dep}: ${to} is not below ${lib}")
          endif()
        endif()
      endif()
    endforeach()
    # Qt Widgets anywhere in what the library brings along.
    level_of(${lib} mine)
    if(mine LESS level_coreui OR lib IN_LIST device_layer)
      set(seen)
      set(queue ${links_${target}})
      while(queue)
        list(POP_FRONT queue dep)
        if(dep IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${dep})
        if(dep STREQUAL "Qt6::Widgets")
          if(mine LESS level_coreui)
            violation("${target} brings Qt6::Widgets along; widgets start at kel_coreui")
          else()
            violation("${target} brings Qt6::Widgets along; the device layer links no widgets")
          endif()
        endif()
        if(DEFINED links_${dep})
          list(APPEND queue ${links_${dep}})
        endif()
      endwhile()
    endif()
  endforeach()
endif()

if(violations GREATER 0)
  message(FATAL_ERROR "layering: ${violations} violation(s)")
endif()
message("layering: all includes and links follow the levels")
