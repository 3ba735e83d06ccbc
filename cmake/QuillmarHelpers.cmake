# Shared CMake helpers of the project.

# fendrel_component(<name> [USES <subsystem> ...] [LIBS ...])
# One engine subsystem folder: every *.cpp directly inside the calling folder is
# compiled once into the object library fendrel_<name>, which is linked into
# libFendrel.so and into the static archive the benchmarks link. A tests/
# folder beside the code is picked up automatically.
#
# The engine is built in floors: USES names the subsystems this one includes
# and calls, each added before it (a lower floor), so naming a higher or an
# unknown subsystem stops the configure. The subsystem sees only the exported
# headers, its own folder and the folders of the subsystems it names, each
# through a folder of the build tree that holds one link named after the
# subsystem ("nrt" -> sdk/advanced_api/nrt), so "nrt/NrtMeta.h" keeps its
# spelling and a header of an undeclared subsystem is not found.
function(fendrel_component name)
  cmake_parse_arguments(ARG "" "" "USES;LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT _srcs)
    # A subsystem folder whose first source is not written yet.
    set(_srcs "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  set(_floor "${PROJECT_BINARY_DIR}/floors/${name}")
  file(MAKE_DIRECTORY "${_floor}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${_floor}/${name}" SYMBOLIC)

  set(_includes "${PROJECT_SOURCE_DIR}/sdk/advanced_api/include" "${_floor}")
  set(_links "")
  foreach(_dep IN LISTS ARG_USES)
    if(NOT TARGET fendrel_${_dep})
      message(FATAL_ERROR "Subsystem ${name} uses ${_dep}, which is not a subsystem on a floor below it")
    endif()
    list(APPEND _includes "${PROJECT_BINARY_DIR}/floors/${_dep}")
    list(APPEND _links fendrel_${_dep})
  endforeach()

  add_library(fendrel_${name} OBJECT ${_srcs})
  quill_batch_library(fendrel_${name})
  target_compile_definitions(fendrel_${name} PRIVATE FENDREL_BUILD)
  # PRIVATE: a subsystem's folders reach only the subsystems that name it.
  target_include_directories(fendrel_${name} PRIVATE ${_includes})
  target_link_libraries(fendrel_${name} PUBLIC fendrel_deps ${ARG_LIBS} ${_links})
  set_target_properties(fendrel_${name} PROPERTIES FENDREL_USES "${ARG_USES}" FENDREL_FLOOR "${_floor}")
  set_property(GLOBAL APPEND PROPERTY FENDREL_COMPONENTS fendrel_${name})
endfunction()

# fendrel_loads(<subsystem> <module target> ...)
# Modules the subsystem's code loads at run time (dlopen) from beside the
# engine. No link step of an object library waits for anything, so every
# target that holds the subsystem's objects (libFendrel.so, the static
# archive, a test program; fendrel_loaded_modules) depends on the modules
# itself: building the engine or a program alone builds what it loads.
function(fendrel_loads name)
  set_property(TARGET fendrel_${name} APPEND PROPERTY FENDREL_LOADS ${ARGN})
endfunction()

# fendrel_loaded_modules(<out-var> <subsystem> ...)
# The modules the named subsystems load (fendrel_loads), without repeats.
function(fendrel_loaded_modules out)
  set(_modules "")
  foreach(_s IN LISTS ARGN)
    get_target_property(_loads fendrel_${_s} FENDREL_LOADS)
    if(_loads)
      list(APPEND _modules ${_loads})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _modules)
  set(${out} ${_modules} PARENT_SCOPE)
endfunction()

# fendrel_closure(<out-var> <subsystem> ...)
# The named subsystems and every subsystem they use, directly or not.
function(fendrel_closure out)
  set(_todo ${ARGN})
  set(_seen "")
  while(_todo)
    list(POP_FRONT _todo _s)
    if(_s IN_LIST _seen)
      continue()
    endif()
    if(NOT TARGET fendrel_${_s})
      message(FATAL_ERROR "No engine subsystem named ${_s}")
    endif()
    list(APPEND _seen ${_s})
    get_target_property(_uses fendrel_${_s} FENDREL_USES)
    if(_uses)
      list(APPEND _todo ${_uses})
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# quillmar_gui_floor(<folder> [USES <folder> ...] [BARE <header> ...] [LIBS ...])
# One GUI folder (gui/<folder> and its subfolders, tests/ aside) compiled
# into the static library quillmar_gui_<folder>, which the floors above it
# and the top (quillmar_gui: the main window and start-up) link. The GUI is built in floors as the engine is: USES
# names the GUI folders this one includes and calls, each added before it
# (a lower floor), so naming a higher or an unknown folder stops the
# configure. The folder sees the exported engine headers, its own folder and
# the folders it names, each through a folder of the build tree that holds
# one link named after the GUI folder ("CommonUi" -> gui/CommonUi), so
# "CommonUi/customcontrols.h" keeps its spelling and a header of a higher or
# undeclared folder is not found. BARE names headers of the folder that keep
# their bare spelling ("capplog.h"), linked beside the folder's link.
function(quillmar_gui_floor name)
  cmake_parse_arguments(ARG "" "" "USES;BARE;LIBS" ${ARGN})
  set(_dir "${PROJECT_SOURCE_DIR}/gui/${name}")
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${_dir}/*.cpp" "${_dir}/*.h")
  list(FILTER _srcs EXCLUDE REGEX "/tests/")
  set(_floor "${PROJECT_BINARY_DIR}/guifloors/${name}")
  file(MAKE_DIRECTORY "${_floor}")
  file(CREATE_LINK "${_dir}" "${_floor}/${name}" SYMBOLIC)
  foreach(_h IN LISTS ARG_BARE)
    file(CREATE_LINK "${_dir}/${_h}" "${_floor}/${_h}" SYMBOLIC)
  endforeach()

  string(TOLOWER "quillmar_gui_${name}" _target)
  # Its own folder too: files of its subfolders (the gamma editor's fuzz
  # harness) name the folder's headers bare.
  set(_includes "${_floor}" "${_dir}")
  set(_links "")
  foreach(_dep IN LISTS ARG_USES)
    string(TOLOWER "quillmar_gui_${_dep}" _dep_target)
    if(NOT TARGET ${_dep_target})
      message(FATAL_ERROR "GUI folder ${name} uses ${_dep}, which is not a GUI folder on a floor below it")
    endif()
    list(APPEND _includes "${PROJECT_BINARY_DIR}/guifloors/${_dep}")
    list(APPEND _links ${_dep_target})
  endforeach()

  add_library(${_target} STATIC ${_srcs})
  set_target_properties(${_target} PROPERTIES AUTOMOC ON QUILLMAR_GUI_FLOOR "${_floor}")
  quill_batch_library(${_target})
  # PRIVATE: a folder reaches only the folders it names.
  target_include_directories(${_target} PRIVATE ${_includes})
  target_link_libraries(${_target} PUBLIC Fendrel Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_LIBS} ${_links})
  set_property(GLOBAL APPEND PROPERTY QUILLMAR_GUI_FLOORS ${name})
endfunction()

# quill_add_test_entries(<target> <name> <shards> <filter> <environment>)
# The CTest entry <name> running <target> with the GoogleTest filter, or,
# when <shards> is more than one, entries <name>.<i>of<shards>, each running
# every <shards>-th of those tests (GoogleTest's sharding) and started first
# by CTest (COST).
function(quill_add_test_entries target name shards filter env)
  if(shards GREATER 1)
    math(EXPR _last "${shards} - 1")
    foreach(_i RANGE ${_last})
      math(EXPR _n "${_i} + 1")
      set(_entry ${name}.${_n}of${shards})
      add_test(NAME ${_entry} COMMAND ${target} "--gtest_filter=${filter}")
      set_tests_properties(${_entry} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${_i}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" COST 100)
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${target} "--gtest_filter=${filter}")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
endfunction()

# quill_register_gtest(<target> <sources...>)
# Registers a built GoogleTest program with CTest as one entry per program,
# so each test process starts once. The program's own output names every
# failing test. Suites named ...DeathTest get an entry of their own (each death
# test starts fresh processes). Programs with suites named ...Threaded also
# run those suites under ThreadSanitizer: in that build only those programs
# are built and only the threaded entry is registered; of their sources, only
# those with a threaded suite and those with no test (shared fixtures and
# helpers) are compiled there.
# A program whose target property QM_TEST_SHARDS is n > 1 (quill_add_gtest's
# SHARDS) gets n entries <target>.<i>of<n> for its tests instead of one, each
# running every n-th test (GoogleTest's sharding), so that no entry comes near
# CTest's time limit on a slow machine and the entries share the processors.
# Those entries are the longest: CTest starts them first (COST), so that the
# short entries fill the processors at the end rather than a long one running
# alone (CTest orders by its own record of earlier runs once it has one).
# QM_THREADED_TEST_SHARDS (quill_add_gtest's THREADED_SHARDS) does the same
# for the threaded entry under ThreadSanitizer: <target>.Threaded.<i>of<n>.
function(quill_register_gtest target)
  set(_death FALSE)
  set(_threaded FALSE)
  set(_unthreaded "")
  # A suite added to a source re-registers the program at the next build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
  foreach(_src IN LISTS ARGN)
    file(STRINGS "${_src}" _hits REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE|INSTANTIATE_TEST_SUITE_P)\\(")
    set(_src_threaded FALSE)
    foreach(_h IN LISTS _hits)
      if(_h MATCHES "DeathTest[ \t]*,")
        set(_death TRUE)
      endif()
      if(_h MATCHES "Threaded")
        set(_threaded TRUE)
        set(_src_threaded TRUE)
      endif()
    endforeach()
    if(_hits AND NOT _src_threaded)
      list(APPEND _unthreaded "${_src}")
    endif()
  endforeach()
  set(_env "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR};QM_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(QM_SANITIZE STREQUAL "thread")
    if(NOT _threaded)
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      return()
    endif()
    # Their tests never run in this build.
    set_source_files_properties(${_unthreaded} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    get_target_property(_tshards ${target} QM_THREADED_TEST_SHARDS)
    quill_add_test_entries(${target} ${target}.Threaded "${_tshards}" "*Threaded*:-*DeathTest*" "${_env}")
    set_property(GLOBAL APPEND PROPERTY QM_THREADED_TEST_PROGRAMS ${target})
    set_property(GLOBAL APPEND PROPERTY QM_TEST_PROGRAM_LINES "$<TARGET_FILE:${target}>\t${CMAKE_CURRENT_BINARY_DIR}")
    return()
  endif()
  get_target_property(_shards ${target} QM_TEST_SHARDS)
  quill_add_test_entries(${target} ${target} "${_shards}" "-*DeathTest*" "${_env}")
  if(_death)
    add_test(NAME ${target}.DeathTests COMMAND ${target} "--gtest_filter=*DeathTest*")
    set_tests_properties(${target}.DeathTests PROPERTIES ENVIRONMENT "${_env}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set_property(GLOBAL APPEND PROPERTY QM_TEST_PROGRAM_LINES "$<TARGET_FILE:${target}>\t${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# quill_replaces_allocation(<target>)
# For a test program that replaces the global operator new and delete: the
# program exports every form of them, so that the libraries it loads (the
# standard library's own code among them) allocate and release through the
# same pair, whichever forms the compiler happened to call in the program.
# A clang ThreadSanitizer build links its runtime into the program without
# the runtime's own operator new and delete, which would clash with the
# program's (the runtime still sees the memory, through malloc and free):
# clang's C++ driver always adds them, so the runtime is named here.
function(quill_replaces_allocation target)
  if(TARGET ${target})
    target_link_options(${target} PRIVATE LINKER:--dynamic-list-cpp-new)
    if(QM_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      set(_rt "${QM_SANITIZER_RUNTIME_DIR}/libclang_rt.tsan-x86_64.a")
      target_link_options(${target} PRIVATE -fno-sanitize=thread
        "LINKER:--whole-archive,${_rt},--no-whole-archive" "LINKER:--dynamic-list=${_rt}.syms")
      target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS} m Threads::Threads)
    endif()
  endif()
endfunction()

# quill_test_options(<target>)
# Compile options of test code: in the sanitizer builds the test programs'
# own sources are compiled without optimisation (the engine they test keeps
# its -O1); that is about three times cheaper to compile under ASan+UBSan.
# Under ASan+UBSan the test code also goes without UBSan's null and alignment
# checks, a third of what is left of its compile time (they check every
# pointer and reference the unoptimised code touches): a null access in a
# test still stops the program under ASan, with its stack, and the engine's
# sources keep every check.
# (Precompiled GoogleTest and standard headers were measured too: each
# program's header costs what it saves, so there are none.)
function(quill_test_options target)
  if(NOT QM_SANITIZE STREQUAL "")
    target_compile_options(${target} PRIVATE -O0)
    if(QM_SANITIZE STREQUAL "address")
      target_compile_options(${target} PRIVATE -fno-sanitize=alignment,null)
    endif()
    # Archives of test helpers keep one object per source, so a program
    # pulls in only the helpers it calls.
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      quill_unity_build(${target})
    endif()
  endif()
endfunction()

# quill_batch_library(<target>)
# With QM_BATCH_LIBS ON (CI's sanitizer stages), a library's sources are
# compiled in batches, as the test programs are (quill_unity_build). The
# default build compiles each source alone.
function(quill_batch_library target)
  if(QM_BATCH_LIBS)
    quill_unity_build(${target})
  endif()
endfunction()

# quill_unity_build(<target>)
# In the sanitizer builds, a program's sources are compiled in batches of
# eight, each batch as one translation unit, so the heavy headers every
# source includes (GoogleTest, Qt, boost) are parsed once per batch: a test
# program of ten sources compiles in a fifth of the processor time. With
# QM_BATCH_LIBS the libraries of several sources (the engine's subsystems,
# the GUI, the platform layers, Tarnwick's objects) are compiled so too.
# Names in anonymous namespaces and static names must therefore differ
# between the sources of one target. A source that cannot share its unit
# sets SKIP_UNITY_BUILD_INCLUSION.
function(quill_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Sources listed in QM_ALONE_SOURCES (cmake/BatchBuild.cmake) keep a unit
  # of their own.
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_f IN LISTS _sources)
    get_filename_component(_abs "${_f}" ABSOLUTE BASE_DIR "${_dir}")
    file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${_abs}")
    if(_rel IN_LIST QM_ALONE_SOURCES)
      set_source_files_properties("${_abs}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  # Each source is included once into its batch, so a fixture in an
  # anonymous namespace is not the header type this warning is about.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# quill_add_gtest(<target> [SHARDS <n>] [COMPONENTS <engine subsystem> ...] [LIBS ...])
# One GoogleTest executable from every *.cpp of the calling tests/ folder.
# COMPONENTS names the engine subsystems the suite tests; their objects and
# those of the subsystems they use (compiled once, shared with libFendrel.so)
# are linked straight into the test, so it reaches their internal symbols,
# and nothing of the floors above them.
# SHARDS: n CTest entries for its tests (quill_register_gtest);
# THREADED_SHARDS: n entries for its threaded suites under ThreadSanitizer.
function(quill_add_gtest target)
  cmake_parse_arguments(ARG "" "SHARDS;THREADED_SHARDS" "COMPONENTS;LIBS" ${ARGN})
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${_srcs})
  quill_test_options(${target})
  # The named subsystems and the floors below them that they use: their
  # objects and the include folders of each.
  set(_components "")
  if(ARG_COMPONENTS)
    fendrel_closure(_closure ${ARG_COMPONENTS})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/sdk/advanced_api/include")
    foreach(_s IN LISTS _closure)
      list(APPEND _components fendrel_${_s})
      get_target_property(_floor fendrel_${_s} FENDREL_FLOOR)
      target_include_directories(${target} PRIVATE "${_floor}")
    endforeach()
  endif()
  target_link_libraries(${target} PRIVATE ${_components} ${ARG_LIBS} quill_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_COMPONENTS)
    fendrel_loaded_modules(_modules ${_closure})
    if(_modules)
      add_dependencies(${target} ${_modules})
    endif()
  endif()
  # The sequence readers load the image library's module beside the program.
  if("fendrel_sequence" IN_LIST _components)
    quill_link_image_library(${target})
  endif()
  if(ARG_SHARDS)
    set_target_properties(${target} PROPERTIES QM_TEST_SHARDS ${ARG_SHARDS})
  endif()
  if(ARG_THREADED_SHARDS)
    set_target_properties(${target} PROPERTIES QM_THREADED_TEST_SHARDS ${ARG_THREADED_SHARDS})
  endif()
  quill_register_gtest(${target} ${_srcs})
endfunction()

# quill_register_qttest(<target>)
# Registers a built QtTest program with CTest as one entry (QtTest takes no
# GoogleTest filters; the program's own output names every failing test).
# The entry runs on Qt's offscreen platform. A program whose tests run
# threads carries "Threaded" (or "threaded") in its name: the
# ThreadSanitizer build builds it and registers it as <target>.Threaded, and
# leaves every other QtTest program out.
function(quill_register_qttest target)
  set(_env "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR};QM_BINARY_DIR=${PROJECT_BINARY_DIR};QT_QPA_PLATFORM=offscreen")
  if(QM_SANITIZE)
    # A test function's own waits bound it; QtTest's default of 300 s a
    # function is shorter than a sanitised build needs on a slow two-core
    # machine running other suites beside it.
    list(APPEND _env "QTEST_FUNCTION_TIMEOUT=600000")
  endif()
  set(_name ${target})
  if(QM_SANITIZE STREQUAL "thread")
    if(NOT target MATCHES "[Tt]hreaded")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      return()
    endif()
    set(_name ${target}.Threaded)
    set_property(GLOBAL APPEND PROPERTY QM_THREADED_TEST_PROGRAMS ${target})
  endif()
  add_test(NAME ${_name} COMMAND ${target})
  set_tests_properties(${_name} PROPERTIES ENVIRONMENT "${_env}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# quill_add_qttest(<target> [LIBS ...])
# One QtTest program from every *.cpp (and *.h) of the calling tests/
# folder, with the GUI test helpers (tests/support/GuiTest.h: the program's
# main over several test classes, per-test HOME and XDG folders).
function(quill_add_qttest target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_executable(${target} ${_srcs})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  quill_test_options(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quill_gui_test)
  quill_register_qttest(${target})
endfunction()

# quill_link_beside(<program> <library target>)
# A library the engine loads from its own folder at run time (a card driver,
# the image library's module), linked into the folder of a program that holds
# the engine's objects itself, as it is installed beside the engine.
function(quill_link_beside target library)
  add_dependencies(${target} ${library})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink "$<TARGET_FILE:${library}>"
            "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${library}>")
endfunction()
