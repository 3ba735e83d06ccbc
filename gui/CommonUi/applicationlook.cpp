/*
 * Gives the whole application a dark look in three layers: the Fusion style, a palette of fixed
 * colours, and a style sheet. applyApplicationLook puts them on in that order and gets the palette
 * from applicationPalette, which builds a fresh value on each call and changes nothing itself.
 */
#include "CommonUi/applicationlook.h"

#include <QApplication>
#include <QColor>
#include <QStyle>
#include <QStyleFactory>

#include "CommonUi/screenhelpers.h"

namespace commonui {

QPalette applicationPalette() {
  const QColor text(220, 220, 220);
  const QColor dimmed(128, 128, 128);
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(59, 59, 59));
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, QColor(38, 38, 38));
  palette.setColor(QPalette::AlternateBase, QColor(46, 46, 46));
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(78, 78, 78));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, QColor(255, 255, 255));
  palette.setColor(QPalette::ToolTipBase, QColor(46, 46, 46));
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  palette.setColor(QPalette::Light, QColor(110, 110, 110));
  palette.setColor(QPalette::Midlight, QColor(90, 90, 90));
  palette.setColor(QPalette::Mid, QColor(50, 50, 50));
  palette.setColor(QPalette::Dark, QColor(30, 30, 30));
  palette.setColor(QPalette::Shadow, QColor(10, 10, 10));
  palette.setColor(QPalette::Highlight, QColor(52, 98, 150));
  palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  palette.setColor(QPalette::Link, QColor(120, 170, 230));
  palette.setColor(QPalette::LinkVisited, QColor(170, 140, 220));
  // The calls above name no colour group, so they fill the active, inactive and disabled groups
  // alike. These overrides must follow them, or the general colours would overwrite the dimmed
  // ones.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, dimmed);
  }
  palette.setColor(QPalette::Disabled, QPalette::Base, QColor(50, 50, 50));
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 70));
  return palette;
}

void applyApplicationLook(QApplication& app) {
  // Comes first because the style sheet applied below is read from the resources.
  initResources();
  // create returns null when the style is not available; the current style then stays, and the
  // palette and style sheet are still applied. setStyle takes ownership of the new style.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setPalette(applicationPalette());
  app.setStyleSheet(applicationStyleSheet());
}

}  // namespace commonui
