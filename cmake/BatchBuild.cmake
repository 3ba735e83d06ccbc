# Library sources that a batch build (QM_BATCH_LIBS) compiles as units of
# their own: each repeats a name at file scope (in an anonymous namespace or
# static) that another source of its library defines too, such as a log
# line's kSource. A source added to a library must not do so, or is listed
# here.
set(QM_ALONE_SOURCES
  sdk/advanced_api/base/EdlWriter.cpp
  sdk/advanced_api/metadata/ItemCodecs.cpp
  sdk/advanced_api/nrt/NrtNewSidecar.cpp
  sdk/advanced_api/nrt/VantorixXml.cpp
  sdk/advanced_api/playback/RawCtlMngRd.cpp
  sdk/advanced_api/rawdev/RawSdk.cpp
  sdk/advanced_api/rawdev/WhiteBalance.cpp
  sdk/advanced_api/readers/MovNrtMeta.cpp
  sdk/advanced_api/readers/VespNrtMeta.cpp
  sdk/advanced_api/writers/FormatSequential.cpp
  gui/ClipBrowser/cclipbrowser.cpp
  gui/ClipBrowser/qtreectrlex.cpp
  gui/ClipBrowser/recoverclipthread.cpp
  gui/Engine/Playlist/playliststore.cpp
  gui/Engine/ClipListManager/cliplistmanager.cpp
  gui/Engine/ParameterMng/parametermng.cpp
  gui/Engine/SendMail/addaddressdialog.cpp
  gui/Engine/SendMail/getaddressdialog.cpp
  gui/Engine/SendMail/mailconfig.cpp
  gui/Engine/SendMail/mailsetdialog.cpp
  gui/Engine/SendMail/smtp.cpp
  gui/Engine/TaskManager/taskexecutor.cpp
  gui/Engine/TaskManager/taskmailer.cpp
  gui/Engine/cclipdatanotifier.cpp
  gui/Engine/ccliplistnotifier.cpp
  gui/Engine/cengine.cpp
  gui/Engine/mediaplayer.cpp
  gui/Engine/taskdatanotifier.cpp
  gui/Engine/taskmanager.cpp
  gui/Engine/Grading/cparameterCalc.cpp
  gui/TaskQueue/tasklistfile.cpp
  gui/TaskQueue/taskqueue.cpp
  gui/Tools/genpdfthread.cpp
  gui/WindowPropertyConfig/cxmlpropertyfile.cpp
  gui/cmasterflow.cpp
  gui/CommonUi/capplog.cpp
  gui/Tools/clipmetawidget.cpp
  gui/Tools/clippdfwriter.cpp
  # Each includes the kernel loops with its own instruction set; the loops'
  # clampf repeats Develop.cpp's.
  platform/tolvane/KernelsScalar.cpp
  platform/tolvane/KernelsVector.cpp
  platform/tolvane/RawCoding.cpp
)
