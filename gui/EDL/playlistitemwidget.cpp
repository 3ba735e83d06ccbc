/*
 * Builds a storyboard tile by hand from three stacked rows: position and duration, picture, and
 * clip name. The constructor fixes sizes and fonts, and the setters afterwards only change the
 * labels' text, picture or style. The tile keeps no copy of the item's data, so what it shows is
 * whatever its owner last set.
 */
#include "EDL/playlistitemwidget.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Qt's own upper limit for a widget's size, so a maximum of this value restricts nothing.
constexpr int kUnlimited = 16777215;

// The parent owns the label. An empty style leaves the label without a style sheet of its own.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& style) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  if (!style.isEmpty()) label->setStyleSheet(style);
  return label;
}

}  // namespace

PlaylistItemWidget::PlaylistItemWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PlaylistItemWidget"));
  resize(156, 154);
  setMinimumSize(150, 147);
  setMaximumSize(156, 154);
  setWindowTitle(tr("playlistitem"));

  auto* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  // The left margin of 6 and the 144 wide picture add up to the tile's minimum width of 150.
  verticalLayout->setContentsMargins(6, 0, 0, 0);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("widget"));
  top->setMinimumSize(0, 27);
  top->setMaximumSize(kUnlimited, 27);
  auto* horizontalLayout = new QHBoxLayout(top);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(8);
  horizontalLayout->setContentsMargins(0, 4, 0, 4);

  m_labIndex = makeLabel(top, "m_labIndex",
                         QStringLiteral("border:2px solid rgb(78,78,78);\nborder-radius:5px;\ncolor:rgb(255,255,255);"));
  m_labIndex->setFixedSize(29, 22);
  m_labIndex->setAlignment(Qt::AlignCenter);
  horizontalLayout->addWidget(m_labIndex);

  m_labDuration = makeLabel(top, "m_labDuration", QStringLiteral("color:rgb(255,255,255);"));
  m_labDuration->setMinimumWidth(85);
  m_labDuration->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
  horizontalLayout->addWidget(m_labDuration);

  // Takes up the spare width and so keeps the next label at the right edge.
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

  QLabel* corner = makeLabel(top, "label_3", QStringLiteral("color:rgb(78,78,78);"));
  corner->setFixedSize(29, 22);
  corner->setAlignment(Qt::AlignCenter);
  horizontalLayout->addWidget(corner);
  verticalLayout->addWidget(top);

  m_labThumbnail = makeLabel(this, "m_labThumbnail", QString());
  m_labThumbnail->setFixedSize(144, 83);
  verticalLayout->addWidget(m_labThumbnail);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("widget_2"));
  bottom->setMinimumSize(0, 27);
  bottom->setMaximumSize(kUnlimited, 27);
  auto* horizontalLayout2 = new QHBoxLayout(bottom);
  horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout2->setSpacing(0);
  horizontalLayout2->setContentsMargins(0, 0, 0, 0);
  m_labelClipName = makeLabel(bottom, "m_labelClipName", QStringLiteral("color:rgb(255,255,255);"));
  m_labelClipName->setMinimumSize(144, 0);
  // Equal minimum and maximum fix the width at 144 from here on, so setClipName can measure
  // against it before the tile is ever laid out.
  m_labelClipName->setMaximumSize(144, kUnlimited);
  horizontalLayout2->addWidget(m_labelClipName);
  horizontalLayout2->addItem(new QSpacerItem(58, 9, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(bottom);

  QFont font = m_labelClipName->font();
  // setClipName measures with this font. A name set before this point would be cut for a different
  // one.
  font.setPixelSize(12);
  m_labelClipName->setFont(font);
  // A pressed tile takes the keyboard focus (an internal drag starts only
  // from the focused tile).
  setFocusPolicy(Qt::ClickFocus);
}

PlaylistItemWidget::~PlaylistItemWidget() = default;

void PlaylistItemWidget::setIndex(int index) { m_labIndex->setText(QStringLiteral("%1").arg(index + 1, 0, 10, QLatin1Char(' '))); }

void PlaylistItemWidget::setClipName(const QString& name) {
  const QFontMetrics metrics(m_labelClipName->font());
  // Two pixels are held back: with the 144 wide label a name may take 142, and one of 150 is
  // shortened.
  const int available = m_labelClipName->width() - 2;
  QString shown = name;
  if (metrics.boundingRect(name).width() > available) {
    m_labelClipName->setToolTip(name);
    shown = metrics.elidedText(name, Qt::ElideRight, available);
  } else {
    // Clears the full name left from an earlier, longer clip name when the tile is reused.
    m_labelClipName->setToolTip(QString());
  }
  m_labelClipName->setText(shown);
}

void PlaylistItemWidget::setDuration(const QString& text) { m_labDuration->setText(text); }

void PlaylistItemWidget::setSelected(bool selected) {
  // Both frames are 2 pixels wide, so a change of selection alters the colour and not the space
  // left for the picture.
  const QString style =
      selected ? QStringLiteral("border: 2px solid rgb(255,0,0);") : QStringLiteral("border:2px solid rgb(0,0,0);");
  // Setting a style sheet makes Qt restyle the label even when the text is the same, so an
  // unchanged state is skipped.
  if (m_labThumbnail->styleSheet() != style) m_labThumbnail->setStyleSheet(style);
}

void PlaylistItemWidget::setThumbnail(const QPixmap& picture) { m_labThumbnail->setPixmap(picture); }
