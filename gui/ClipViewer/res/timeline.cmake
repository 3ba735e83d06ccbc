# The timeline's images (timeline.qrc, drawn by make_timeline_images.py).
# Compiled into the ClipViewer library; CViewSlider calls Q_INIT_RESOURCE(timeline)
# first, since a static library's resource object is otherwise left out by
# the linker.
qt6_add_resources(_timeline_rcc "${CMAKE_CURRENT_LIST_DIR}/timeline.qrc")
target_sources(quillmar_gui_clipviewer PRIVATE ${_timeline_rcc})
