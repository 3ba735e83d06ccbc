// A named group of up to five user gammas with a comment. The places point
// at gammas the editor's tree holds; a group never owns them, and a place
// whose gamma is destroyed reads as empty.
#pragma once

#include "BaseGammaData.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class GroupData : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPlaces = 5;

  GroupData();
  ~GroupData() override;

  const QString& name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  const QString& comment() const { return m_comment; }
  void setComment(const QString& comment) { m_comment = comment; }

  // The gamma at place 0 to 4, null when the place is empty or out of range.
  BaseGammaData* gamma(int place) const;
  // Sets place 0 to 4 (null empties it); false for another place.
  bool setGamma(int place, BaseGammaData* gamma);

 private:
  QString m_name;
  QString m_comment;
  std::array<QPointer<BaseGammaData>, kPlaces> m_places;
};
