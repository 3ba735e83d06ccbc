# The grading widgets' pictures (gradingwidgets.qrc, drawn by
# make_images.py), compiled into quillmar_gui; the widgets that show them
# call gradingwidgets::initResources() first.
qt6_add_resources(_gradingwidgets_rcc "${CMAKE_CURRENT_LIST_DIR}/gradingwidgets.qrc")
target_sources(quillmar_gui PRIVATE ${_gradingwidgets_rcc})
