# The playlist tree's icons (board.qrc, drawn by make_board_images.py).
# Compiled into the EDL library; PlaylistTreeWidget calls Q_INIT_RESOURCE(board)
# first, since a static library's resource object is otherwise left out by
# the linker.
qt6_add_resources(_board_rcc "${CMAKE_CURRENT_LIST_DIR}/board.qrc")
target_sources(quillmar_gui_edl PRIVATE ${_board_rcc})
