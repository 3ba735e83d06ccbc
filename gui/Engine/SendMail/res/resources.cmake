# The notification mail templates (":/Mail/mail.html", ":/Mail/mail_close.html",
# UTF-8 with CR LF line ends). Users call mailtemplate's initMailResources()
# first, since a static library's resource object is otherwise left out.
qt6_add_resources(_sendmail_rcc "${CMAKE_CURRENT_LIST_DIR}/sendmail.qrc")
target_sources(quillmar_gui_engine PRIVATE ${_sendmail_rcc})
