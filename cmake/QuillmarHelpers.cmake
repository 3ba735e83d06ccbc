# Shared CMake helpers of the project.

# fendrel_component(<name> [LIBS ...])
# One engine subsystem folder: every *.cpp directly inside the calling folder is
# compiled once into the object library fendrel_<name>, which is linked into
# libFendrel.so and into the static archive the tests link. A tests/ folder
# beside the code is picked up automatically.
function(fendrel_component name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT _srcs)
    # A subsystem folder whose first source is not written yet.
    set(_srcs "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(fendrel_${name} OBJECT ${_srcs})
  target_compile_definitions(fendrel_${name} PRIVATE FENDREL_BUILD)
  target_include_directories(fendrel_${name} PUBLIC
    "${PROJECT_SOURCE_DIR}/sdk/advanced_api/include"
    "${PROJECT_SOURCE_DIR}/sdk/advanced_api")
  target_link_libraries(fendrel_${name} PUBLIC fendrel_deps ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY FENDREL_COMPONENTS fendrel_${name})
endfunction()

# quill_register_gtest(<target> <sources...>)
# Registers a built GoogleTest program with CTest as one entry per program,
# so each test process starts once. The program's own output names every
# failing test. Suites named ...DeathTest get an entry of their own (each death
# test starts fresh processes). Programs with suites named ...Threaded also
# run those suites under ThreadSanitizer: in that build only those programs
# are built and only the threaded entry is registered.
function(quill_register_gtest target)
  set(_death FALSE)
  set(_threaded FALSE)
  # A suite added to a source re-registers the program at the next build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
  foreach(_src IN LISTS ARGN)
    file(STRINGS "${_src}" _hits REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE|INSTANTIATE_TEST_SUITE_P)\\(")
    foreach(_h IN LISTS _hits)
      if(_h MATCHES "DeathTest[ \t]*,")
        set(_death TRUE)
      endif()
      if(_h MATCHES "Threaded")
        set(_threaded TRUE)
      endif()
    endforeach()
  endforeach()
  set(_env "QM_SOURCE_DIR=${PROJECT_SOURCE_DIR};QM_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(QM_SANITIZE STREQUAL "thread")
    if(NOT _threaded)
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      return()
    endif()
    add_test(NAME ${target}.Threaded COMMAND ${target} "--gtest_filter=*Threaded*:-*DeathTest*")
    set_tests_properties(${target}.Threaded PROPERTIES ENVIRONMENT "${_env}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_property(GLOBAL APPEND PROPERTY QM_THREADED_TEST_PROGRAMS ${target})
    set_property(GLOBAL APPEND PROPERTY QM_TEST_PROGRAM_LINES "$<TARGET_FILE:${target}>\t${CMAKE_CURRENT_BINARY_DIR}")
    return()
  endif()
  add_test(NAME ${target} COMMAND ${target} "--gtest_filter=-*DeathTest*")
  set_tests_properties(${target} PROPERTIES ENVIRONMENT "${_env}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  if(_death)
    add_test(NAME ${target}.DeathTests COMMAND ${target} "--gtest_filter=*DeathTest*")
    set_tests_properties(${target}.DeathTests PROPERTIES ENVIRONMENT "${_env}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set_property(GLOBAL APPEND PROPERTY QM_TEST_PROGRAM_LINES "$<TARGET_FILE:${target}>\t${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# quill_test_options(<target>)
# Compile options of test code: in the sanitizer builds the test programs'
# own sources are compiled without optimisation (the engine they test keeps
# its -O1); that is about three times cheaper to compile under ASan+UBSan.
# (Precompiled GoogleTest and standard headers were measured too: each
# program's header costs what it saves, so there are none.)
function(quill_test_options target)
  if(NOT QM_SANITIZE STREQUAL "")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# quill_add_gtest(<target> [COMPONENTS <engine subsystem> ...] [LIBS ...])
# One GoogleTest executable from every *.cpp of the calling tests/ folder.
# COMPONENTS names the engine subsystems the suite tests; the objects of the
# engine (compiled once, shared with libFendrel.so) are linked straight into
# the test, so it reaches their internal symbols.
function(quill_add_gtest target)
  cmake_parse_arguments(ARG "" "" "COMPONENTS;LIBS" ${ARGN})
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(${target} ${_srcs})
  quill_test_options(${target})
  # The engine's subsystems call each other in both directions (the card
  # scan reaches the readers, the readers log through the core), so a suite
  # that names any subsystem links the objects of all of them.
  set(_components "")
  if(ARG_COMPONENTS)
    get_property(_components GLOBAL PROPERTY FENDREL_COMPONENTS)
  endif()
  target_link_libraries(${target} PRIVATE ${_components} ${ARG_LIBS} quill_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  quill_register_gtest(${target} ${_srcs})
endfunction()
