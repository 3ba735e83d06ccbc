# The export panel's audio-select icons (exportwidget.qrc, drawn by
# make_images.py). Compiled into the TaskQueue library; the panel calls
# Q_INIT_RESOURCE(exportwidget) first, since a static library's resource
# object is otherwise left out by the linker.
qt6_add_resources(_exportwidget_rcc "${CMAKE_CURRENT_LIST_DIR}/exportwidget.qrc")
target_sources(quillmar_gui_taskqueue PRIVATE ${_exportwidget_rcc})
