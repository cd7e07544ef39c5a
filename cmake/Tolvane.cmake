# Build conventions shared by every library of the project.

# Warnings are errors for our own code only (TOLVANE_WARNINGS_AS_ERRORS, on in the default, tsan
# and fuzz presets); system headers stay quiet. g++ 12 reports -Wrestrict falsely on plain
# std::string concatenation at -O3, so that one is off. A plain configure and the release preset
# keep warnings as warnings: at -O2/-O3 without sanitizers g++ 12 raises false
# maybe-uninitialized reports inside std::variant and std::shared_ptr.
function(tolvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wimplicit-fallthrough
    $<$<BOOL:${TOLVANE_WARNINGS_AS_ERRORS}>:-Werror>
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# Compile options for the test programs' own code and for the benchmark programs, on top of the
# build's: the default (sanitizer) preset compiles tests at -O0, where g++ spends about a third
# less on a unit than at -O1 and every sanitizer check stays (the libraries under test keep the
# build's -Og), and compiles the benchmarks, which it builds only so that they keep compiling and
# never times, at -O0 without instrumentation.
set(TOLVANE_TEST_CODE_OPTIONS "" CACHE STRING "Compile options added to the test programs' own sources")
set(TOLVANE_BENCH_CODE_OPTIONS "" CACHE STRING "Compile options added to the benchmark programs' sources")
# A build that only keeps the benchmarks compiling (the test presets) builds a folder's benchmarks
# as one program, in unity batches; the release preset, which times them, keeps one program each.
option(TOLVANE_BENCH_ONE_PROGRAM "Build each folder's benchmarks as one program, bench_<prefix>" OFF)
function(_tolvane_test_code target)
  target_compile_options(${target} PRIVATE ${TOLVANE_TEST_CODE_OPTIONS})
endfunction()

# tolvane_library(NAME [INCLUDE dir...] [SOURCE_DIRS dir...] [DEPS lib...] [PRIVATE_DEPS lib...])
# Sources are every .cpp below the source dirs (default: src/), picked up on configure.
function(tolvane_library name)
  cmake_parse_arguments(ARG "" "" "INCLUDE;SOURCE_DIRS;DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_SOURCE_DIRS)
    set(ARG_SOURCE_DIRS src)
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(sources)
    add_library(${name} ${sources})
    set(scope PUBLIC)
    tolvane_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  if(NOT ARG_INCLUDE)
    set(ARG_INCLUDE include)
  endif()
  foreach(dir IN LISTS ARG_INCLUDE)
    target_include_directories(${name} ${scope} "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  endforeach()
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS AND sources)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# The main of a program that holds several areas' tests, and what reads their arguments.
set(TOLVANE_AREA_MAIN "${PROJECT_SOURCE_DIR}/core/testing/area_main.cpp"
  "${PROJECT_SOURCE_DIR}/core/testing/test_areas.cpp")

# tolvane_tests(PREFIX prefix LIBS lib... [DIR tests] [ONE_PROGRAM] [OWN_PROGRAM area...])
# The .cpp files directly in tests/ make one program labelled PREFIX; every sub-folder of tests/
# (except data/) makes one program labelled with the folder's name, so `ctest -L model` runs an
# area. Tests find their fixtures through TOLVANE_TEST_DATA (tests/data).
# ONE_PROGRAM: the areas' sources build as one program, PREFIX_area_tests, whose unity batches
# run across areas: a test unit spends most of its time on the same headers and the same
# template code as its neighbours (the engine's model, the reactive framework, the controls), so
# four single-file areas compile as one unit in half the time they take apart. Each area is a test of its
# own, PREFIX_<area>_tests, which runs the program with `--area=` (core/testing/test_areas.hpp),
# and that name still stands for the area's program where a folder adds to it
# (tolvane_link_later, tolvane_node_page_check, tolvane_test_program). The areas of OWN_PROGRAM
# keep a program of their own (a sound server's tests, a program that needs a folder of its own).
function(tolvane_tests)
  if(TOLVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "ONE_PROGRAM" "PREFIX;DIR" "LIBS;OWN_PROGRAM" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  set(root "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}")
  if(NOT EXISTS "${root}")
    return()
  endif()
  file(GLOB top_sources CONFIGURE_DEPENDS "${root}/*.cpp")
  if(top_sources)
    _tolvane_test_program(${ARG_PREFIX}_tests ${ARG_PREFIX} "${top_sources}" "${ARG_LIBS}" "${root}")
  endif()
  set(merged ${ARG_PREFIX}_area_tests)
  set(merged_sources)
  set(merged_areas)
  file(GLOB children LIST_DIRECTORIES true "${root}/*")
  foreach(child IN LISTS children)
    get_filename_component(area "${child}" NAME)
    if(IS_DIRECTORY "${child}" AND NOT area STREQUAL "data")
      file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS "${child}/*.cpp")
      if(area_sources)
        string(REPLACE "-" "_" area_id "${area}")
        if(ARG_ONE_PROGRAM AND NOT TOLVANE_WASM AND NOT area IN_LIST ARG_OWN_PROGRAM)
          list(APPEND merged_sources ${area_sources})
          list(APPEND merged_areas ${area})
        else()
          _tolvane_test_program(${ARG_PREFIX}_${area_id}_tests ${area} "${area_sources}" "${ARG_LIBS}" "${root}")
        endif()
      endif()
    endif()
  endforeach()
  if(NOT merged_sources)
    return()
  endif()
  add_executable(${merged} ${merged_sources} ${TOLVANE_AREA_MAIN})
  tolvane_warnings(${merged})
  _tolvane_test_code(${merged})
  target_link_libraries(${merged} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${merged} PRIVATE "${root}")
  target_compile_definitions(${merged} PRIVATE TOLVANE_TEST_DATA="${root}/data")
  foreach(area IN LISTS merged_areas)
    string(REPLACE "-" "_" area_id "${area}")
    set(name ${ARG_PREFIX}_${area_id}_tests)
    _tolvane_stands_for(${name} ${merged})
    # The same limit as a program of its own (below).
    file(RELATIVE_PATH area_path "${PROJECT_SOURCE_DIR}" "${root}/${area}")
    add_test(NAME ${name} COMMAND ${merged} "--area=${area_path}/")
    set_tests_properties(${name} PROPERTIES LABELS "${area}" TIMEOUT 900)
    set_property(TARGET ${merged} APPEND PROPERTY TOLVANE_AREAS "${area_path}/")
  endforeach()
  _tolvane_areas_check(${merged})
endfunction()

# tolvane_test_program(out name): the target that builds the test program `name` (an area's
# program, PREFIX_<area>_tests, is the room's one program where tolvane_tests made one), or
# nothing if there is none.
function(tolvane_test_program out name)
  get_property(merged GLOBAL PROPERTY TOLVANE_TEST_PROGRAM_OF_${name})
  if(merged)
    set(${out} ${merged} PARENT_SCOPE)
  elseif(TARGET ${name})
    set(${out} ${name} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The program `name` is built as part of `program` (a merged test or benchmark program), so that
# tolvane_test_program and tolvane_link_later find it by its own name.
function(_tolvane_stands_for name program)
  set_property(GLOBAL PROPERTY TOLVANE_TEST_PROGRAM_OF_${name} ${program})
  set_property(GLOBAL APPEND PROPERTY TOLVANE_MERGED_TEST_NAMES ${name})
endfunction()

function(_tolvane_test_program target label sources libs root)
  if(TOLVANE_WASM)
    # The WebAssembly build keeps only the test files and folders listed in TOLVANE_WASM_TESTS
    # (cmake/wasm/WasmTests.cmake).
    set(listed)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
      foreach(entry IN LISTS TOLVANE_WASM_TESTS)
        string(FIND "${relative}/" "${entry}/" at)
        if(at EQUAL 0)
          list(APPEND listed "${source}")
          break()
        endif()
      endforeach()
    endforeach()
    if(NOT listed)
      return()
    endif()
    set(sources "${listed}")
  endif()
  add_executable(${target} ${sources})
  tolvane_warnings(${target})
  _tolvane_test_code(${target})
  target_link_libraries(${target} PRIVATE ${libs} GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${target} PRIVATE "${root}")
  target_compile_definitions(${target} PRIVATE TOLVANE_TEST_DATA="${root}/data")
  if(label STREQUAL "pulseaudio")
    # Tests in a folder named pulseaudio talk to one private PulseAudio daemon that the
    # `pulseaudio` fixture starts for the whole run (scripts/pulseaudio-fixture).
    # Each runs alone: they stream and capture in real time through that daemon, and beside
    # other busy tests on a 2-core machine the sanitized build lost audio (a tone test heard
    # half its periods).
    _tolvane_server_fixture(pulseaudio client.conf client_config)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${label}"
      FIXTURES_REQUIRED pulseaudio RUN_SERIAL TRUE ENVIRONMENT "PULSE_CLIENTCONFIG=${client_config}")
  elseif(label STREQUAL "jack")
    # Tests in a folder named jack use one private JACK server that the `jack` fixture starts for
    # the whole run (scripts/jack-fixture); its name is in the file TOLVANE_JACK_SERVER_FILE, and
    # the programs see the server's own /dev/shm (fixture_shm.cpp in that folder).
    # Each runs alone: their clients and the ports they patch by name would meet on that server,
    # and they play and capture in real time, which beside other busy tests on a 2-core machine
    # lost audio as the PulseAudio tests did.
    _tolvane_server_fixture(jack name name_file)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${label}"
      FIXTURES_REQUIRED jack RUN_SERIAL TRUE ENVIRONMENT "TOLVANE_JACK_SERVER_FILE=${name_file}")
  elseif(TOLVANE_WASM)
    gtest_discover_tests(${target} PROPERTIES LABELS "${label}" DISCOVERY_TIMEOUT 60)
  else()
    # One test per program, not one per case: a sanitized program of some 200 shared libraries
    # takes a third of a second to start and end, which for 2,000 cases of a few milliseconds
    # was two thirds of the tests' time. A failing case is named in the program's output
    # (`--output-on-failure`); `PROGRAM --gtest_filter=Suite.Case` runs one case alone. The
    # limit allows for the longest programs on a busy two-core machine.
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS "${label}" TIMEOUT 900)
  endif()
endfunction()

# The private X display of every real-window test: xvfb-run -a with its usual screen, and without the
# X server's reset when its last client leaves. A client that connects just as the last one goes
# (the next test's desk as the previous test's xdotool exits) is dropped by that reset, and the
# program cannot open its display.
find_program(TOLVANE_XVFB_RUN xvfb-run)
set(TOLVANE_XVFB_ARGS -a -s "-screen 0 1280x1024x24 -noreset")
# The environment of every real-window test: no accessibility bridge, and LeakSanitizer's
# suppressions for what the system's GTK, font and script libraries keep for the life of the
# process. No WebKit variable: the windows draw as the desk chooses for its users (without a GPU,
# no compositing), and a test about one of WebKit's variables sets it itself.
set(TOLVANE_WINDOW_TEST_ENVIRONMENT
  "NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/webview-shell/window-tests/lsan.supp")

# Defines, once per build tree, the fixture tests that start and stop one private sound server
# (`kind`: pulseaudio or jack, started by scripts/<kind>-fixture in a folder of the build tree;
# the fixture and its tests' label are named `kind` too) and returns the path of `file` in that
# folder: the client configuration or the name the server's clients need.
function(_tolvane_server_fixture kind file out_var)
  set(folder "${CMAKE_BINARY_DIR}/${kind}")
  set(script "${PROJECT_SOURCE_DIR}/scripts/${kind}-fixture")
  get_property(defined GLOBAL PROPERTY TOLVANE_${kind}_FIXTURE)
  if(NOT defined)
    set_property(GLOBAL PROPERTY TOLVANE_${kind}_FIXTURE TRUE)
    add_test(NAME ${kind}_fixture_start COMMAND "${script}" start "${folder}")
    add_test(NAME ${kind}_fixture_stop COMMAND "${script}" stop "${folder}")
    set_tests_properties(${kind}_fixture_start PROPERTIES FIXTURES_SETUP ${kind} LABELS ${kind} TIMEOUT 30)
    set_tests_properties(${kind}_fixture_stop PROPERTIES FIXTURES_CLEANUP ${kind} LABELS ${kind} TIMEOUT 30)
  endif()
  set(${out_var} "${folder}/${file}" PARENT_SCOPE)
endfunction()

# tolvane_window_test(NAME SOURCES file... LABELS label... [LIBS lib...] [PULSEAUDIO]
#                     [WINDOW_MANAGER] [TIMEOUT seconds])
# A real-window test: SOURCES in the calling folder's window-tests/, run as NAME under xvfb-run -a
# with the real-window tests' environment (TIMEOUT: default 180). The window tests of a folder
# build as one program, <folder>_window_tests, with the GTK shell, GoogleTest and every test's
# LIBS: a window test's own code is small and its unit is the headers of the windows, the shell,
# GTK and WebKit, which a unity batch of eight tests compiles once instead of eight times. NAME
# runs that program with `--area=` its SOURCES (core/testing/test_areas.hpp), and NAME_tests still
# stands for its program where a folder adds to it (tolvane_link_later, tolvane_test_program). In
# the UBSan build it is compiled without the vptr check: JavaScriptCore calls the out-of-line
# shared_ptr release the program exports, and the check in that copy trips over JSC's objects,
# whose vtables carry no type information. JSC's VM lets go of one when WebKit frees its idle
# script context, some seconds after the page last answered, so any window test that waits long
# enough (as a slow run does) would meet it; ASan still catches a control block used after it was
# freed. PULSEAUDIO: it plays on the test run's private PulseAudio
# daemon, beside other tests. WINDOW_MANAGER: also run as NAME_openbox (label window_manager) under
# openbox, which the program starts itself when TOLVANE_TEST_WINDOW_MANAGER says so.
function(tolvane_window_test name)
  cmake_parse_arguments(ARG "PULSEAUDIO;WINDOW_MANAGER" "TIMEOUT" "SOURCES;LABELS;LIBS" ${ARGN})
  find_package(nlohmann_json REQUIRED)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  string(REPLACE "-" "_" folder "${folder}")
  set(program ${folder}_window_tests)
  set(sources)
  set(areas)
  foreach(source IN LISTS ARG_SOURCES)
    list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/${source}")
    file(RELATIVE_PATH area "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/window-tests/${source}")
    list(APPEND areas "${area}")
  endforeach()
  if(NOT TARGET ${program})
    add_executable(${program} ${TOLVANE_AREA_MAIN})
    tolvane_warnings(${program})
    _tolvane_test_code(${program})
    target_include_directories(${program} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/window-tests")
    target_link_libraries(${program} PRIVATE webview_shell_gtk webview_shell_web_process_guard
      nlohmann_json::nlohmann_json GTest::gtest Threads::Threads)
    # A whole GlobalStore built in a test body gives g++ 12 a false maybe-uninitialized report inside
    # std::shared_ptr at -O2.
    target_compile_options(${program} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    if(TOLVANE_SANITIZE MATCHES "undefined")
      target_compile_options(${program} PRIVATE -fno-sanitize=vptr)
    endif()
    _tolvane_areas_check(${program})
  endif()
  target_sources(${program} PRIVATE ${sources})
  target_link_libraries(${program} PRIVATE ${ARG_LIBS})
  _tolvane_stands_for(${name}_tests ${program})
  set_property(TARGET ${program} APPEND PROPERTY TOLVANE_AREAS ${areas})
  if(NOT TOLVANE_XVFB_RUN)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 180)
  endif()
  list(JOIN areas ":" area_list)
  set(command "${TOLVANE_XVFB_RUN}" ${TOLVANE_XVFB_ARGS} $<TARGET_FILE:${program}> "--area=${area_list}")
  set(environment "${TOLVANE_WINDOW_TEST_ENVIRONMENT}")
  add_test(NAME ${name} COMMAND ${command})
  if(ARG_PULSEAUDIO)
    _tolvane_server_fixture(pulseaudio client.conf pulse_config)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED pulseaudio)
    set(environment "PULSE_CLIENTCONFIG=${pulse_config};${environment}")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
  # The same tests once more, under openbox, which the test's harness starts on its display
  # (desktop/window-tests/support/window_manager.hpp), so its windows have frames.
  if(ARG_WINDOW_MANAGER)
    add_test(NAME ${name}_openbox COMMAND ${command})
    if(ARG_PULSEAUDIO)
      set_tests_properties(${name}_openbox PROPERTIES FIXTURES_REQUIRED pulseaudio)
    endif()
    set_tests_properties(${name}_openbox PROPERTIES LABELS "${ARG_LABELS};window_manager" TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "TOLVANE_TEST_WINDOW_MANAGER=openbox;${environment}")
  endif()
endfunction()

# The test that a program of several areas' tests (tolvane_tests' ONE_PROGRAM, a folder's window
# tests or desk tests) holds no test outside its areas and no two tests of one name: such a test
# would run in no area's test, or in two, and never be missed. The areas are the program's
# property TOLVANE_AREAS, read when the build files are written, so an area added later (a
# deferred call) is counted too.
function(_tolvane_areas_check program)
  add_test(NAME ${program}_cover_every_test
    COMMAND ${program} "--check-areas=$<JOIN:$<TARGET_PROPERTY:${program},TOLVANE_AREAS>,:>")
  set_tests_properties(${program}_cover_every_test PROPERTIES LABELS "${program}" TIMEOUT 60)
endfunction()

# A test that starts the built `tolvane` itself (TOLVANE_BINARY) under xvfb-run -a, with the
# real-window tests' environment: `name` from SOURCES (relative to the calling folder). A folder's
# tests of this kind build as one program, <folder>_desk_tests, as its window tests do (above): the
# test runs it with `--area=` its SOURCES, and `name` stands for that program where a folder adds
# to it (tolvane_test_program). The main runs the whole program in a network namespace of its own
# with only the loopback (process-tests/private_network_main.cpp), and its desks play on a
# PulseAudio daemon of the program's own, so no port, desk or sound server of the machine or of another test reaches it.
# PULSEAUDIO: what it hears is checked, so it runs alone, where the underruns of a busy machine
# cannot thin it. WINDOW_MANAGER: also run as <test name>_openbox (label window_manager) under
# openbox, which the program starts itself when TOLVANE_TEST_WINDOW_MANAGER says so. LIBS: more
# libraries. TEST_NAME (default `name`), LABELS, TIMEOUT (default 300), PROPERTIES: test
# properties.
function(tolvane_desk_process_test name)
  cmake_parse_arguments(ARG "PULSEAUDIO;WINDOW_MANAGER" "TEST_NAME;TIMEOUT" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  find_package(nlohmann_json REQUIRED)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  string(REPLACE "-" "_" folder "${folder}")
  set(program ${folder}_desk_tests)
  set(sources)
  set(areas)
  foreach(source IN LISTS ARG_SOURCES)
    list(APPEND sources "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    file(RELATIVE_PATH area "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    list(APPEND areas "${area}")
  endforeach()
  if(NOT TARGET ${program})
    add_executable(${program} "${PROJECT_SOURCE_DIR}/desktop/process-tests/private_network_main.cpp"
      "${PROJECT_SOURCE_DIR}/core/testing/test_areas.cpp")
    tolvane_warnings(${program})
    _tolvane_test_code(${program})
    target_include_directories(${program} PRIVATE "${PROJECT_SOURCE_DIR}/core/testing")
    target_link_libraries(${program} PRIVATE GTest::gtest Threads::Threads nlohmann_json::nlohmann_json)
    target_compile_definitions(${program} PRIVATE TOLVANE_BINARY="$<TARGET_FILE:tolvane>"
      PULSEAUDIO_FIXTURE="${PROJECT_SOURCE_DIR}/scripts/pulseaudio-fixture")
    add_dependencies(${program} tolvane)
    _tolvane_areas_check(${program})
  endif()
  target_sources(${program} PRIVATE ${sources})
  target_link_libraries(${program} PRIVATE ${ARG_LIBS})
  _tolvane_stands_for(${name} ${program})
  set_property(TARGET ${program} APPEND PROPERTY TOLVANE_AREAS ${areas})
  if(NOT TOLVANE_XVFB_RUN)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_TEST_NAME)
    set(ARG_TEST_NAME ${name})
  endif()
  list(JOIN areas ":" area_list)
  set(command "${TOLVANE_XVFB_RUN}" ${TOLVANE_XVFB_ARGS} $<TARGET_FILE:${program}> "--area=${area_list}")
  set(tests ${ARG_TEST_NAME})
  add_test(NAME ${ARG_TEST_NAME} COMMAND ${command})
  set_tests_properties(${ARG_TEST_NAME} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${TOLVANE_WINDOW_TEST_ENVIRONMENT}")
  if(ARG_WINDOW_MANAGER)
    list(APPEND tests ${ARG_TEST_NAME}_openbox)
    add_test(NAME ${ARG_TEST_NAME}_openbox COMMAND ${command})
    set_tests_properties(${ARG_TEST_NAME}_openbox PROPERTIES LABELS "${ARG_LABELS};window_manager"
      ENVIRONMENT "TOLVANE_TEST_WINDOW_MANAGER=openbox;${TOLVANE_WINDOW_TEST_ENVIRONMENT}")
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
  if(ARG_PULSEAUDIO)
    set_tests_properties(${tests} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# A test of the running desk, `source` in the calling folder's process-tests/, as
# tolvane_desk_process_test makes it. LABELS: its labels. PULSEAUDIO: it checks what it hears
# and runs alone. WINDOW_MANAGER: also under openbox. TIMEOUT: as tolvane_desk_process_test.
# PROPERTIES: more test properties.
function(tolvane_desk_e2e_test name source)
  cmake_parse_arguments(ARG "PULSEAUDIO;WINDOW_MANAGER" "TIMEOUT" "LABELS;PROPERTIES" ${ARGN})
  set(options)
  if(ARG_PULSEAUDIO)
    list(APPEND options PULSEAUDIO)
  endif()
  if(ARG_WINDOW_MANAGER)
    list(APPEND options WINDOW_MANAGER)
  endif()
  if(ARG_TIMEOUT)
    list(APPEND options TIMEOUT ${ARG_TIMEOUT})
  endif()
  tolvane_desk_process_test(${name} SOURCES "process-tests/${source}" LABELS "${ARG_LABELS}" ${options}
    PROPERTIES ${ARG_PROPERTIES})
endfunction()

# Calls `command` with these arguments once the calling folder has been read. (A deferred call
# reads its arguments only when it runs, so the arguments wait in a property under a number.)
function(_tolvane_defer command)
  get_property(count GLOBAL PROPERTY TOLVANE_DEFERRED_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY TOLVANE_DEFERRED_COUNT ${count})
  set_property(GLOBAL PROPERTY TOLVANE_DEFERRED_${count} "${ARGN}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _tolvane_run_deferred ${command} ${count})")
endfunction()

function(_tolvane_run_deferred command index)
  get_property(arguments GLOBAL PROPERTY TOLVANE_DEFERRED_${index})
  cmake_language(CALL ${command} ${arguments})
endfunction()

# tolvane_link_later(TARGETS target... | MATCHING regex [LIBS lib...] [PUBLIC] [SOURCES file...]
#                    [OPTIONS option...] [WHEN target] [WHOLE_STORE])
# An area's additions to targets that its folder makes elsewhere (the test and benchmark programs,
# the main window's library), applied once the folder has been read: to each of TARGETS that the
# build has, or each of the folder's targets whose name matches MATCHING, SOURCES are added and
# LIBS linked (privately, or PUBLIC), OPTIONS given to its compiler. WHEN: only if the build has
# that target as well.
# WHOLE_STORE: the program builds a whole GlobalStore, which gives g++ 12 a false
# maybe-uninitialized report inside std::shared_ptr at -O2; there it stays a warning.
function(tolvane_link_later)
  _tolvane_defer(_tolvane_link_now ${ARGN})
endfunction()

function(_tolvane_link_now)
  cmake_parse_arguments(ARG "PUBLIC;WHOLE_STORE" "MATCHING;WHEN" "TARGETS;LIBS;SOURCES;OPTIONS" ${ARGN})
  if(ARG_WHEN AND NOT TARGET ${ARG_WHEN})
    return()
  endif()
  set(names ${ARG_TARGETS})
  if(ARG_MATCHING)
    get_property(matching DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    get_property(merged_names GLOBAL PROPERTY TOLVANE_MERGED_TEST_NAMES)
    list(APPEND matching ${merged_names})
    list(FILTER matching INCLUDE REGEX "${ARG_MATCHING}")
    list(APPEND names ${matching})
  endif()
  set(targets)
  foreach(name IN LISTS names)
    tolvane_test_program(target ${name})
    if(target)
      list(APPEND targets ${target})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES targets)
  set(scope PRIVATE)
  if(ARG_PUBLIC)
    set(scope PUBLIC)
  endif()
  foreach(target IN LISTS targets)
    if(ARG_SOURCES)
      target_sources(${target} PRIVATE ${ARG_SOURCES})
    endif()
    if(ARG_LIBS)
      target_link_libraries(${target} ${scope} ${ARG_LIBS})
    endif()
    if(ARG_OPTIONS)
      target_compile_options(${target} PRIVATE ${ARG_OPTIONS})
    endif()
    if(ARG_WHOLE_STORE)
      target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
    endif()
  endforeach()
endfunction()

# tolvane_node_page_check(target definition script)
# The test program `target` (once its folder has made it) checks the page script `script`, which
# the definition `definition` names, in a page double under node; TOLVANE_NODE names node when the
# machine has it (the test says it skipped otherwise).
function(tolvane_node_page_check target definition script)
  find_program(TOLVANE_NODE NAMES node nodejs)
  _tolvane_defer(_tolvane_node_page_check_now ${target} ${definition} "${script}")
endfunction()

function(_tolvane_node_page_check_now name definition script)
  tolvane_test_program(target ${name})
  if(NOT target)
    return()
  endif()
  target_compile_definitions(${target} PRIVATE ${definition}="${script}")
  if(TOLVANE_NODE)
    target_compile_definitions(${target} PRIVATE TOLVANE_NODE="${TOLVANE_NODE}")
  endif()
endfunction()

# tolvane_benchmarks(PREFIX prefix LIBS lib...): each bench/*.cpp is one Google Benchmark program,
# bench_<prefix>_<file>. They are built in every configuration so they keep compiling; time them
# in the release preset. With TOLVANE_BENCH_ONE_PROGRAM those without a main of their own build
# as one program, bench_<prefix>, and each file's name stands for it where a folder adds to it
# (tolvane_link_later, tolvane_test_program); each file's code is in a namespace of its own
# (bench_<file>), as its batch needs.
function(tolvane_benchmarks)
  if(TOLVANE_FUZZ OR TOLVANE_WASM)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PREFIX" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
  set(targets)
  set(merged)
  foreach(source IN LISTS sources)
    get_filename_component(stem "${source}" NAME_WE)
    # A benchmark with a main of its own (one that runs inside a window's loop) stays a program.
    file(STRINGS "${source}" own_main REGEX "^int main\\(")
    if(TOLVANE_BENCH_ONE_PROGRAM AND NOT own_main)
      list(APPEND merged "${source}")
      _tolvane_stands_for(bench_${ARG_PREFIX}_${stem} bench_${ARG_PREFIX})
    else()
      add_executable(bench_${ARG_PREFIX}_${stem} ${source})
      list(APPEND targets bench_${ARG_PREFIX}_${stem})
    endif()
  endforeach()
  if(merged)
    add_executable(bench_${ARG_PREFIX} ${merged})
    list(APPEND targets bench_${ARG_PREFIX})
  endif()
  foreach(target IN LISTS targets)
    tolvane_warnings(${target})
    target_compile_options(${target} PRIVATE ${TOLVANE_BENCH_CODE_OPTIONS})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark_main Threads::Threads)
  endforeach()
endfunction()

# Marks the sources of cmake/UnityOptOuts.cmake to compile alone in a unity build. Called once,
# after every folder has made its targets: a source's properties belong to the folder whose
# CMakeLists.txt made the target (the nearest one above it).
function(tolvane_apply_unity_opt_outs)
  include(UnityOptOuts)
  # The folders this build reads (the WebAssembly build reads only some).
  set(folders "${PROJECT_SOURCE_DIR}")
  set(pending "${PROJECT_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending folder)
    get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
    list(APPEND pending ${children})
  endwhile()
  foreach(path IN LISTS TOLVANE_UNITY_OPT_OUTS)
    set(source "${PROJECT_SOURCE_DIR}/${path}")
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "cmake/UnityOptOuts.cmake lists ${path}, which does not exist")
    endif()
    get_filename_component(folder "${source}" DIRECTORY)
    while(NOT EXISTS "${folder}/CMakeLists.txt")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    if(NOT folder IN_LIST folders)
      continue()
    endif()
    set_source_files_properties("${source}" DIRECTORY "${folder}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
