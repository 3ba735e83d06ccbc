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
  gui/CommonUi/capplog.cpp
  gui/Tools/clipmetawidget.cpp
  gui/Tools/clippdfwriter.cpp
  # Each includes the kernel loops with its own instruction set; the loops'
  # clampf repeats Develop.cpp's.
  platform/tolvane/KernelsScalar.cpp
  platform/tolvane/KernelsVector.cpp
  platform/tolvane/RawCoding.cpp
)
