// The base of the main window's dockable panels: a panel id, a preferred
// size and whether the panel's dock shows it.
#pragma once

#include <QSize>
#include <QWidget>

class CCustomWidget : public QWidget {
  Q_OBJECT

 public:
  CCustomWidget(QWidget* parent, int id);
  ~CCustomWidget() override;

  QSize sizeHint() const override { return m_sizeHint; }
  int panelId() const { return m_panelId; }
  void setPanelId(int id) { m_panelId = id; }
  void setSizeHint(const QSize& size);
  bool isShown() const { return m_shown; }

  // Told by the dock that the panel was shown or hidden.
  virtual void onVisibilityChanged(bool visible);

 signals:
  void sigResize(int Orint, int lengh);

 public slots:
  void slotVisibilityChanged(bool visible);

 protected:
  bool m_shown = false;

 private:
  int m_panelId;
  QSize m_sizeHint{-1, -1};
};
