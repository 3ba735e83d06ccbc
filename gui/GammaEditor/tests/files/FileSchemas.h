// The schemas xmllint checks the gamma editor's documents against (written
// from the documents' tables) and the hand-written documents of the file
// tests. Their text lives in FileSchemas.cpp: moc does not read raw strings.
#pragma once

#include <QByteArray>
#include <QString>

namespace filetest {

QString gammaSchema();
QString wexSchema();
QString groupSchema();
QString uiSchema();

extern const QByteArray kGroupFixture;
extern const QByteArray kSevenFixture;
extern const QByteArray kDtdFixture;
extern const QByteArray kDefaultsFixture;
extern const QByteArray kUiLogNits;
extern const QByteArray kUiUnknownView;

}  // namespace filetest
