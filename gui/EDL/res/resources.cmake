# The EDL window's chevron icons (edlwindow.qrc, drawn by make_chevrons.py),
# compiled into the EDL library; the window registers them at construction.
qt6_add_resources(_edlwindow_rcc "${CMAKE_CURRENT_LIST_DIR}/edlwindow.qrc")
target_sources(quillmar_gui_edl PRIVATE ${_edlwindow_rcc})
