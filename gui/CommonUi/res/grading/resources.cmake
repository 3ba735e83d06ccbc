# The grading widgets' pictures (gradingwidgets.qrc, drawn by
# make_images.py), compiled into the CommonUi library beside the value
# controls that show them; the widgets call gradingwidgets::initResources()
# first, since a static library's resource object is otherwise left out by
# the linker.
qt6_add_resources(_gradingwidgets_rcc "${CMAKE_CURRENT_LIST_DIR}/gradingwidgets.qrc")
target_sources(quillmar_gui_commonui PRIVATE ${_gradingwidgets_rcc})
