# moc follows every include of the sources and headers it reads, the
# compiler's own folders among them (the C++ and C libraries, which CMake
# hands moc as well): for a GUI test source that is two thirds of its time,
# and nothing it writes depends on them (moc needs the classes it is given
# and Qt's macros, found in Qt's folders). Every target with AUTOMOC runs moc
# through a wrapper that leaves those folders out.
#   quill_moc_without_system_includes()   at the end of the top-level list file

function(_quill_moc_wrapper_dir dir wrapper)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_automoc ${_t} AUTOMOC)
    if(_automoc)
      set_target_properties(${_t} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    _quill_moc_wrapper_dir("${_d}" "${wrapper}")
  endforeach()
endfunction()

function(quill_moc_without_system_includes)
  if(NOT TARGET Qt6::moc OR NOT CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    return()
  endif()
  get_target_property(QM_MOC_EXECUTABLE Qt6::moc IMPORTED_LOCATION)
  if(NOT QM_MOC_EXECUTABLE)
    return()
  endif()
  set(_patterns "")
  foreach(_d IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    list(APPEND _patterns "\"-I${_d}\"")
  endforeach()
  list(JOIN _patterns "|" QM_MOC_DROPPED_PATTERNS)
  set(_wrapper "${PROJECT_BINARY_DIR}/moc-wrapper.sh")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/moc-wrapper.sh.in" "${_wrapper}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  _quill_moc_wrapper_dir("${PROJECT_SOURCE_DIR}" "${_wrapper}")
endfunction()
