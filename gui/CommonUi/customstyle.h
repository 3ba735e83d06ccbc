// The style the dialogs and panels install: the application's style
// without focus rectangles. Each widget owns its instance (QObject parent).
#pragma once

#include <QProxyStyle>

class CustomStyle : public QProxyStyle {
  Q_OBJECT

 public:
  explicit CustomStyle(QObject* owner = nullptr);
  ~CustomStyle() override;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

namespace commonui {

// Gives the widget a new CustomStyle that the widget owns.
void installCustomStyle(QWidget* widget);

}  // namespace commonui
