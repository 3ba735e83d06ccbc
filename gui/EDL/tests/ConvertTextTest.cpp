// The parameter value texts: codec names and the picture option identifiers
// of the job list, both directions.
#include "GuiTest.h"

#include "Engine/Playlist/cconvertcorvel.h"

#include <QTest>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

// Pairs an option name with its parser, so everyTextParsesBack can drive differently named
// functions through one loop.
struct OptionTable {
  const char* option;
  QList<int> codes;  // the codes that have a text
  std::function<int(const QString&)> parse;
  // What the parser returns for an empty text. It differs by option: flip and intensity expect 1,
  // the others 0.
  int emptyFallback;
};

// Both ends are included: range(0, 4) gives 0, 1, 2, 3, 4. A from above to gives an empty list.
QList<int> range(int from, int to) {
  QList<int> codes;
  for (int i = from; i <= to; ++i) codes.append(i);
  return codes;
}

QList<OptionTable> optionTables() {
  return {
      {"flip", range(0, 4), CConvertCorvel::flipTypeFromText, 1},
      {"anamorphic", {0, 2, 6}, CConvertCorvel::deAnamorphicFromText, 0},
      {"aspect", range(0, 15), CConvertCorvel::aspectModeFromText, 0},
      {"scaling", range(0, 4), CConvertCorvel::scalingModeFromText, 0},
      {"thickness", {0, 1, 3, 12}, CConvertCorvel::lineThicknessFromText, 0},
      {"intensity", {0, 1}, CConvertCorvel::markerIntensityFromText, 1},
      {"mask", range(0, 2), CConvertCorvel::markerMaskFromText, 0},
  };
}

}  // namespace

class ConvertTextTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Codes 11 and 12 share one name, so a codec name cannot identify its code. That is why only
  // this direction is checked.
  void codecNames() {
    QCOMPARE(CConvertCorvel::codecTypeText(11), QStringLiteral("VQRL"));
    QCOMPARE(CConvertCorvel::codecTypeText(12), QStringLiteral("VQRL"));
    QCOMPARE(CConvertCorvel::codecTypeText(1), QStringLiteral("DV"));
    QCOMPARE(CConvertCorvel::codecTypeText(22), QStringLiteral("OpenEXR"));
    QVERIFY(CConvertCorvel::codecTypeText(0).isEmpty());
    QVERIFY(CConvertCorvel::codecTypeText(23).isEmpty());
  }

  void everyTextParsesBack() {
    for (const OptionTable& table : optionTables()) {
      const QString option = QString::fromLatin1(table.option);
      for (const int code : table.codes) {
        const QString text = CConvertCorvel::optionValueText(option, code);
        // Must come before the parse: an empty text makes the parser return its fallback, so flip
        // code 1 would appear to survive the round trip.
        QVERIFY2(!text.isEmpty(), table.option);
        QVERIFY2(table.parse(text) == code, qPrintable(QStringLiteral("%1 %2 -> %3").arg(option).arg(code).arg(text)));
      }
      QVERIFY2(table.parse(QString()) == table.emptyFallback, table.option);
    }
    // Fixed spellings are needed as well, because a round trip also succeeds when both directions
    // agree on a wrong text.
    QCOMPARE(CConvertCorvel::optionValueText("aspect", 2), QStringLiteral("ASPECT_MODE_13_9"));
    QCOMPARE(CConvertCorvel::aspectModeText(13), QStringLiteral("ASPECT_MODE_22_1"));
    QCOMPARE(CConvertCorvel::optionValueText("thickness", 3), QStringLiteral("3"));
  }

  void codesWithoutText() {
    // These are the gaps around the valid anamorphic codes 0, 2 and 6, so a plain range check on
    // the code would not be enough.
    for (const int code : {1, 3, 4, 5, 7}) QVERIFY(CConvertCorvel::optionValueText("anamorphic", code).isEmpty());
    QVERIFY(CConvertCorvel::optionValueText("aspect", 16).isEmpty());
    QVERIFY(CConvertCorvel::aspectModeText(-1).isEmpty());
    QVERIFY(CConvertCorvel::optionValueText("flip", 5).isEmpty());
    QVERIFY(CConvertCorvel::optionValueText("size", 1).isEmpty());
    QVERIFY(CConvertCorvel::optionValueText("Flip", 1).isEmpty());  // option names are case-sensitive
  }

  void parsersFallBack() {
    // The upper-case spelling stands for code 3. Getting 1 here shows that the match is
    // case-sensitive and falls back.
    QCOMPARE(CConvertCorvel::flipTypeFromText("flip_type_vertical"), 1);
    QCOMPARE(CConvertCorvel::deAnamorphicFromText("DEANA_OFF"), 0);
    QCOMPARE(CConvertCorvel::markerIntensityFromText("MARKER_INTENSITY_HIGH"), 1);
    QCOMPARE(CConvertCorvel::markerIntensityFromText("low"), 1);
    QCOMPARE(CConvertCorvel::lineThicknessFromText("x3"), 0);
    // Thickness texts are plain numbers, so 7 is accepted although the option table does not list
    // it.
    QCOMPARE(CConvertCorvel::lineThicknessFromText("7"), 7);
  }

  // A catalogue that translated the identifiers must not change what the
  // job list stores.
  void storedTextsAreNotTranslated() {
    // Lower-cases the source texts of one context, which makes a translated text easy to tell from
    // a stored one. Other contexts get a null string, which Qt takes as "no translation".
    class Upper : public QTranslator {
     public:
      QString translate(const char* context, const char* source, const char*, int) const override {
        return QLatin1String(context) == QLatin1String("CConvertCorvel") ? QString::fromLatin1(source).toLower()
                                                                         : QString();
      }
      // No catalogue is loaded, so the base class would report this translator as empty.
      bool isEmpty() const override { return false; }
    } translator;
    QCoreApplication::installTranslator(&translator);
    // Both texts are fetched while the translator is installed and compared after its removal,
    // because a failing QCOMPARE returns from the function at once and would skip the removal.
    const QString stored = CConvertCorvel::optionValueText("flip", 3);
    const QString shown = CConvertCorvel::aspectModeText(2);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(stored, QStringLiteral("FLIP_TYPE_VERTICAL"));
    QCOMPARE(shown, QStringLiteral("aspect_mode_13_9"));
  }
};

std::unique_ptr<QObject> makeConvertTextTest() { return std::make_unique<ConvertTextTest>(); }

#include "ConvertTextTest.moc"
