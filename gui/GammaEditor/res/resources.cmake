# The gamma editor's pictures (gammaeditor.qrc, drawn by make_images.py),
# compiled into the GammaEditor library; the widgets that show them call
# gammaeditor::initResources() first.
qt6_add_resources(_gammaeditor_rcc "${CMAKE_CURRENT_LIST_DIR}/gammaeditor.qrc")
target_sources(quillmar_gui_gammaeditor PRIVATE ${_gammaeditor_rcc})
