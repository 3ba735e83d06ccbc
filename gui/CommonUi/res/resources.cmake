# The common widgets' resources (commonui.qrc): the application style sheet
# and the images drawn by make_images.py. Compiled into the CommonUi library; the
# widgets that load them call commonui::initResources() first, since a
# static library's resource object is otherwise left out by the linker.
qt6_add_resources(_commonui_rcc "${CMAKE_CURRENT_LIST_DIR}/commonui.qrc")
target_sources(quillmar_gui_commonui PRIVATE ${_commonui_rcc})
