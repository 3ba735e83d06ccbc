// The gamma editor's library folder: one .curve document per user gamma,
// group.xml and UI.xml; read once at start, rewritten at shutdown.
#include "BaseGammaData.h"
#include "GammaData.h"
#include "GammaEditor.h"
#include "GammaTree.h"
#include "GroupData.h"
#include "WexGammaData.h"

#include <platform/os/FileReplace.h>

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTableWidget>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <string_view>

namespace {

// Library documents are small; anything larger is not one of them.
constexpr qint64 kMaxDocumentBytes = 64 * 1024 * 1024;

// Reads and parses an XML document; documents with a type declaration or
// entity references are refused (outside files are parsed with DTDs off).
bool readDocument(const QString& path, QDomDocument& doc) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The size is tested before the read so that a huge file is refused without being loaded into
  // memory.
  if (file.size() > kMaxDocumentBytes) return false;
  // Asking for one byte more than the limit shows a file that outgrew the size test: 67108865
  // bytes back means too large, 67108864 or fewer is accepted.
  const QByteArray bytes = file.read(kMaxDocumentBytes + 1);
  if (bytes.size() > kMaxDocumentBytes) return false;
  // A first pass over the bytes looks at the tokens alone, so a refused document never reaches the
  // DOM parser and doc stays untouched. Predefined entities such as &amp; and character references
  // arrive as plain text, not as EntityReference, so names containing them still load.
  QXmlStreamReader scan(bytes);
  while (!scan.atEnd()) {
    const QXmlStreamReader::TokenType token = scan.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) return false;
  }
  // The loop also ends on malformed XML, because atEnd() is true after an error; only this test
  // tells that case from a complete document.
  if (scan.hasError()) return false;
  // The explicit cast accepts a setContent that returns bool as well as one that returns a result
  // object.
  return static_cast<bool>(doc.setContent(bytes));
}

// A missing or non-numeric attribute reads as false, and so does the text "true"; any nonzero
// integer reads as true.
bool flag(const QDomElement& e, const QString& name) { return e.attribute(name).toInt() != 0; }
// Missing, unreadable and out-of-range values all give 0, and so does a fraction such as "1.5".
int intOf(const QDomElement& e, const QString& name) { return e.attribute(name).toInt(); }
// The fallback serves only an absent attribute. With missing = 800, no DRange gives 800, while
// DRange="" gives 0.
double doubleOf(const QDomElement& e, const QString& name, double missing = 0.0) {
  if (!e.hasAttribute(name)) return missing;
  return e.attribute(name).toDouble();  // an empty or unreadable value reads as 0
}

// Six significant digits, always with a point as decimal separator: 0.1234567 is written as
// 0.123457 and 1234567 as 1.23457e+06. Values with more digits come back rounded.
QString number(double v) { return QString::number(v, 'g', 6); }

// The name a gamma document gives its gamma; a document without one names
// it after its file (the name it is saved under at close), and a file
// without a name part after the kind's new gammas.
QString documentName(const QString& given, const QString& path, const QString& newName) {
  if (!given.isEmpty()) return given;
  // completeBaseName drops only the last suffix: "a.b.curve" gives "a.b", and ".curve" gives an
  // empty stem, which leads to newName.
  const QString stem = QFileInfo(path).completeBaseName();
  return stem.isEmpty() ? newName : stem;
}

// The library file of each gamma, in tree order: the name and ".curve". A
// name that would make a hidden file (empty, or beginning with ".") is
// saved under "_" and the name, numbered when another gamma's file has that
// name already: hidden files are not read back, and the document carries
// the name.
QStringList libraryFileNames(const QStringList& names) {
  // Names that are not hidden are used unchanged and never numbered, so callers must pass them
  // distinct; two equal ones would get the same file.
  const auto hidden = [](const QString& name) { return name.isEmpty() || name.startsWith(QLatin1Char('.')); };
  const QString suffix = QStringLiteral(".curve");
  QSet<QString> taken;
  // All visible names are reserved before any hidden one is placed, so a visible gamma keeps its
  // file wherever it stands in the tree. For the names "" and "_", the second reserves "_.curve"
  // and the first ends up in "_(2).curve".
  for (const QString& name : names) {
    if (!hidden(name)) taken.insert(name + suffix);
  }
  QStringList files;
  for (const QString& name : names) {
    if (!hidden(name)) {
      files.append(name + suffix);
      continue;
    }
    QString file = QStringLiteral("_") + name + suffix;
    // Numbering starts at 2 and stops at the first free file. The two-argument arg() replaces both
    // markers in one step, so a name that itself contains "%2" is not expanded again.
    for (int n = 2; taken.contains(file); ++n) file = QStringLiteral("_%1(%2)").arg(name, QString::number(n)) + suffix;
    // Reserving the result also keeps hidden names apart from each other: two empty names become
    // "_.curve" and "_(2).curve".
    taken.insert(file);
    files.append(file);
  }
  return files;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty()) return false;
  // The view carries an explicit length and points into bytes, which outlives the call, so nothing
  // is copied and no terminating zero is needed.
  return platform::os::WriteFileReplacing(path.toStdString(),
                                          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QDomDocument startDocument(const char* root) {
  QDomDocument doc;
  // Parsing "<root/>" creates the document element in one step, so root must be a valid element
  // name. No XML declaration is added, unlike in wexCurveDocument, which writes one.
  doc.setContent(QByteArray("<") + root + "/>");
  doc.documentElement().setAttribute(QStringLiteral("ver"), QStringLiteral("1.0"));
  return doc;
}

}  // namespace

// ---- documents

QByteArray GammaEditor::gammaCurveDocument(const GammaData& gamma) {
  // loadCurveFile looks up each section by its tag, so their order here is free, but tag and
  // attribute names must match on both sides.
  QDomDocument doc = startDocument("GammaData");
  QDomElement root = doc.documentElement();
  // The element is attached before its attributes are set. That works because a QDomElement is a
  // handle to a shared node, so later changes through the returned copy reach the document.
  auto child = [&](const char* name) {
    QDomElement e = doc.createElement(QString::fromLatin1(name));
    root.appendChild(e);
    return e;
  };
  const CUserGamma::UserGammaConf& conf = gamma.conf();
  const CUserGamma::UserGammaData& params = gamma.params();
  child("Name").setAttribute(QStringLiteral("Name"), gamma.name());
  child("Comment").setAttribute(QStringLiteral("Comment"), gamma.comment());
  child("DataMode").setAttribute(QStringLiteral("DataMode"), params.DataMode);
  QDomElement configuration = child("Configuration");
  configuration.setAttribute(QStringLiteral("eotf"), conf.eotf);
  configuration.setAttribute(QStringLiteral("ootf"), conf.ootf);
  configuration.setAttribute(QStringLiteral("drange26"), conf.drange26 ? 1 : 0);
  // blackClip belongs to params, not conf, yet is stored under Configuration; loadCurveFile reads
  // it back from there into params.
  configuration.setAttribute(QStringLiteral("blackClip"), params.blackClip ? 1 : 0);
  QDomElement process = child("CameraProcess");
  process.setAttribute(QStringLiteral("blackClipOff"), gamma.blackClipOff() ? 1 : 0);
  process.setAttribute(QStringLiteral("gammaFix"), gamma.gammaFix() ? 1 : 0);
  process.setAttribute(QStringLiteral("kneeOff"), gamma.kneeOff() ? 1 : 0);
  process.setAttribute(QStringLiteral("cameraBlack0"), gamma.cameraBlack0() ? 1 : 0);
  // Only one form of the curve is stored: the slider values for DataMode 0, the knots for any
  // other mode. The values of the form left out are not in the file.
  if (params.DataMode == 0) {
    QDomElement p = child("GammaParam");
    p.setAttribute(QStringLiteral("gain"), params.gain);
    p.setAttribute(QStringLiteral("black"), params.black);
    p.setAttribute(QStringLiteral("contrast"), params.contrast);
    p.setAttribute(QStringLiteral("dark"), params.dark);
    p.setAttribute(QStringLiteral("shadow"), params.shadow);
    p.setAttribute(QStringLiteral("gray"), params.gray);
    p.setAttribute(QStringLiteral("hilight"), params.hilight);
    p.setAttribute(QStringLiteral("highlightClip"), params.highlightClip ? 1 : 0);
    p.setAttribute(QStringLiteral("peak"), params.peak);
    p.setAttribute(QStringLiteral("softclip"), params.softclip);
  } else {
    // The knots as the curve has them in view mode 2.
    CUserGamma curve;
    // The conversion runs on a local curve and a copied configuration, so the gamma being saved
    // keeps its own mode. The data is set under the gamma's own configuration first, and only then
    // is the mode switched to 2; loadCurveFile sets mode 2 as well, so it takes the knots as they
    // were written.
    CUserGamma::UserGammaConf viewConf = conf;
    curve.setMode(conf);
    curve.setData(params);
    viewConf.mode = 2;
    curve.setMode(viewConf);
    QDomElement knots = child("GammaKnots");
    for (const auto& [in, out] : curve.getKnots()) {
      QDomElement knot = doc.createElement(QStringLiteral("Knots"));
      knot.setAttribute(QStringLiteral("in"), in);
      knot.setAttribute(QStringLiteral("out"), out);
      knots.appendChild(knot);
    }
  }
  return doc.toByteArray(4);
}

QByteArray GammaEditor::wexCurveDocument(const WexGammaData& gamma) {
  QByteArray bytes;
  // The buffer writes straight into bytes, which is complete once the document has been ended and
  // can then be returned.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QXmlStreamWriter xml(&buffer);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(4);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("WexGammaData"));
  // Attributes can only be written directly after the start tag, so all of them have to come
  // before the first SamplePoint element.
  const WexCurveType type = gamma.curveType();
  xml.writeAttribute(QStringLiteral("Name"), gamma.name());
  xml.writeAttribute(QStringLiteral("Type"), QString::number(static_cast<int>(type)));
  xml.writeAttribute(QStringLiteral("Comment"), gamma.comment());
  // The cast gives null both for a gamma without a curve and for a curve of another class; either
  // way the sample points are written instead of parameters.
  const auto* curve = dynamic_cast<const wex::ParametericCurve<double>*>(gamma.curve().get());
  if (type != WexCurveOther && curve != nullptr) {
    // Ranges and levels are fractions in memory and percentages in the file: a dRange of 8.0 is
    // written as 800 and a whiteLimit of 1.09 as 109. readWexElement hands the percentages on
    // undivided.
    xml.writeAttribute(QStringLiteral("DRange"), number(curve->dRange * 100));
    xml.writeAttribute(QStringLiteral("WhiteLimit"), number(curve->whiteLimit * 100));
    xml.writeAttribute(QStringLiteral("Black"), number(curve->blackPoint.second * 100));
    xml.writeAttribute(QStringLiteral("Gray"), number(curve->grayPoint.second * 100));
    // A curve that is not parametric gets 0 here, which readWexElement takes as no coefficient to
    // set.
    xml.writeAttribute(QStringLiteral("Coeff"), number(gamma.isParametric() ? curve->coefficient() : 0.0));
    // The Gain attribute carries the curve's base; reading passes it back as the gain parameter.
    xml.writeAttribute(QStringLiteral("Gain"), number(curve->base));
    xml.writeAttribute(QStringLiteral("InitialGain"), number(gamma.initialGain()));
    xml.writeAttribute(QStringLiteral("Smoothing"), QString::number(gamma.smoothing()));
    xml.writeAttribute(QStringLiteral("BlackClipOff"), QString::number(gamma.blackClipOff() ? 1 : 0));
    xml.writeAttribute(QStringLiteral("GammaFix"), QString::number(gamma.gammaFix() ? 1 : 0));
    xml.writeAttribute(QStringLiteral("KneeOff"), QString::number(gamma.kneeOff() ? 1 : 0));
    xml.writeAttribute(QStringLiteral("CameraBlack0"), QString::number(gamma.cameraBlack0() ? 1 : 0));
  } else {
    // This form holds only the points besides name, type and comment; readWexElement likewise
    // reads no ranges or camera flags for it.
    for (const auto& [x, y] : gamma.points()) {
      xml.writeStartElement(QStringLiteral("SamplePoint"));
      xml.writeAttribute(QStringLiteral("X"), number(x));
      xml.writeAttribute(QStringLiteral("Y"), number(y));
      xml.writeEndElement();
    }
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

QByteArray GammaEditor::groupDocument() const {
  QDomDocument doc = startDocument("GroupData");
  QDomElement root = doc.documentElement();
  // Groups refer to their gammas by name only, so the file is useful only together with curve
  // documents that carry the same names.
  for (const GroupData* group : groups()) {
    QDomElement e = doc.createElement(QStringLiteral("Group"));
    e.setAttribute(QStringLiteral("Name"), group->name());
    e.setAttribute(QStringLiteral("Comment"), group->comment());
    // Empty places are left out and the others keep their index, so gaps survive: a group filled
    // at places 0 and 3 gets two items, with Index 0 and Index 3.
    for (int place = 0; place < GroupData::kPlaces; ++place) {
      const BaseGammaData* gamma = group->gamma(place);
      if (gamma == nullptr) continue;
      QDomElement item = doc.createElement(QStringLiteral("GroupItem"));
      item.setAttribute(QStringLiteral("Index"), place);
      item.setAttribute(QStringLiteral("Name"), gamma->name());
      e.appendChild(item);
    }
    root.appendChild(e);
  }
  return doc.toByteArray(4);
}

QByteArray GammaEditor::uiDocument() const {
  QDomDocument doc = startDocument("UI");
  QDomElement root = doc.documentElement();
  // The codes are 0 for linear, 1 for log and 2 for look, as loadGroupData expects them. With
  // neither Log nor Linear checked the result is 2, whatever the Look button shows.
  const int viewMode = m_btnLog->isChecked() ? 1 : m_btnLinear->isChecked() ? 0 : 2;
  root.setAttribute(QStringLiteral("ViewMode"), viewMode);
  root.setAttribute(QStringLiteral("PtMode"), m_btnNits->isChecked() ? 1 : 0);
  return doc.toByteArray(4);
}

bool GammaEditor::writeGammaCurve(const GammaData* gamma, const QString& path) {
  if (gamma == nullptr || path.isEmpty()) return false;
  return writeBytes(path, gammaCurveDocument(*gamma));
}

bool GammaEditor::writeWexCurve(const WexGammaData* gamma, const QString& path) {
  if (gamma == nullptr || path.isEmpty()) return false;
  // Clearing errno first keeps an error left by some earlier call out of the message below.
  errno = 0;
  if (!writeBytes(path, wexCurveDocument(*gamma))) {
    // The value is saved at once, because building and printing the message may itself change
    // errno.
    const int error = errno;
    qDebug().noquote() << "open file failed: " + path + QStringLiteral(" ") + qt_error_string(error);
    return false;
  }
  return true;
}

// ---- reading

bool GammaEditor::loadCurveFile(const QString& path) {
  QDomDocument doc;
  if (!readDocument(path, doc)) return false;
  const QDomElement root = doc.documentElement();
  // The root tag alone decides the kind of gamma; the file name plays no part. Any other root is
  // refused before something is created.
  if (root.tagName() == QLatin1String("WexGammaData")) return readWexElement(root, path);
  if (root.tagName() != QLatin1String("GammaData")) return false;

  auto gamma = std::make_shared<GammaData>();
  // Both are references into the new gamma, so the loop below fills it directly.
  CUserGamma::UserGammaConf& conf = gamma->conf();
  CUserGamma::UserGammaData& params = gamma->params();
  // Knots are gathered aside because DataMode may follow them in the document; whether they count
  // is decided after the loop.
  std::vector<std::pair<double, double>> knots;
  QString name;
  // Elements may come in any order and unknown tags are skipped. An absent element leaves what a
  // new GammaData holds, whereas a present one with attributes missing sets those values to 0 or
  // false. A repeated element overwrites the earlier one, except that knots add up.
  for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    const QString tag = e.tagName();
    if (tag == QLatin1String("Name")) {
      name = e.attribute(QStringLiteral("Name"));
    } else if (tag == QLatin1String("Comment")) {
      gamma->setComment(e.attribute(QStringLiteral("Comment")));
    } else if (tag == QLatin1String("DataMode")) {
      params.DataMode = intOf(e, QStringLiteral("DataMode"));
    } else if (tag == QLatin1String("Configuration")) {
      conf.eotf = intOf(e, QStringLiteral("eotf"));
      conf.ootf = intOf(e, QStringLiteral("ootf"));
      conf.drange26 = false;  // nothing sets the extended range: files, editor and engine agree
      params.blackClip = flag(e, QStringLiteral("blackClip"));
    } else if (tag == QLatin1String("CameraProcess")) {
      gamma->setBlackClipOff(flag(e, QStringLiteral("blackClipOff")));
      gamma->setGammaFix(flag(e, QStringLiteral("gammaFix")));
      gamma->setKneeOff(flag(e, QStringLiteral("kneeOff")));
      gamma->setCameraBlack0(flag(e, QStringLiteral("cameraBlack0")));
    } else if (tag == QLatin1String("GammaParam")) {
      params.gain = static_cast<float>(doubleOf(e, QStringLiteral("gain")));
      params.black = static_cast<float>(doubleOf(e, QStringLiteral("black")));
      params.contrast = static_cast<float>(doubleOf(e, QStringLiteral("contrast")));
      params.dark = static_cast<float>(doubleOf(e, QStringLiteral("dark")));
      params.shadow = static_cast<float>(doubleOf(e, QStringLiteral("shadow")));
      params.gray = static_cast<float>(doubleOf(e, QStringLiteral("gray")));
      params.hilight = static_cast<float>(doubleOf(e, QStringLiteral("hilight")));
      params.highlightClip = flag(e, QStringLiteral("highlightClip"));
      params.peak = intOf(e, QStringLiteral("peak"));
      params.softclip = static_cast<float>(doubleOf(e, QStringLiteral("softclip")));
    } else if (tag == QLatin1String("GammaKnots")) {
      for (QDomElement k = e.firstChildElement(QStringLiteral("Knots")); !k.isNull();
           k = k.nextSiblingElement(QStringLiteral("Knots"))) {
        knots.emplace_back(doubleOf(k, QStringLiteral("in")), doubleOf(k, QStringLiteral("out")));
      }
    }
  }
  conf.mode = 2;
  // Knots are taken over only when DataMode is exactly 1, and are appended to those params already
  // holds rather than replacing them.
  if (params.DataMode == 1 && !knots.empty()) params.knots.insert(params.knots.end(), knots.begin(), knots.end());
  // The name is made unique because groups find their gammas by name and the library files are
  // named after it.
  gamma->setName(makeUniqueName(documentName(name, path, QStringLiteral("NewGamma"))));

  addGammaItem(m_rootItem, gamma);
  m_rootItem->setExpanded(true);
  // This comes after all values from the document are in place, so the gamma is fed with the
  // loaded settings and not with those of a new one.
  gamma->feedUserGamma();
  refreshUndoRedo(gamma.get());
  return true;
}

bool GammaEditor::readWexElement(const QDomElement& root, const QString& path) {
  const QString name = documentName(root.attribute(QStringLiteral("Name")), path, QStringLiteral("NewGammaWex"));
  const QString comment = root.attribute(QStringLiteral("Comment"));
  const int type = intOf(root, QStringLiteral("Type"));
  std::shared_ptr<WexGammaData> gamma;
  // Type selects how the curve is rebuilt: from its sample points, or from parameters. The
  // attributes of the other form are ignored.
  if (type == WexCurveOther) {
    WexGammaData::PointList points;
    for (QDomElement p = root.firstChildElement(QStringLiteral("SamplePoint")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("SamplePoint"))) {
      points.append({doubleOf(p, QStringLiteral("X")), doubleOf(p, QStringLiteral("Y"))});
    }
    gamma = WexGammaData::wexGammaFromPoints(name, points);
  } else {
    // These defaults apply only to documents that lack the attribute. Gray, Black, Gain, Smoothing
    // and Coeff fall back to 0.
    const double dRange = doubleOf(root, QStringLiteral("DRange"), 800);
    const double whiteLimit = doubleOf(root, QStringLiteral("WhiteLimit"), 109);
    const double gray = doubleOf(root, QStringLiteral("Gray"));
    const double black = doubleOf(root, QStringLiteral("Black"));
    const double initialGain = doubleOf(root, QStringLiteral("InitialGain"), 5);
    const double gain = doubleOf(root, QStringLiteral("Gain"));
    const int smoothing = intOf(root, QStringLiteral("Smoothing"));
    const double coeff = doubleOf(root, QStringLiteral("Coeff"));
    gamma = WexGammaData::wexGammaFromParameters(name, type, dRange, whiteLimit, gray, black, initialGain, gain,
                                                 smoothing);
    if (gamma != nullptr) {
      gamma->setBlackClipOff(flag(root, QStringLiteral("BlackClipOff")));
      gamma->setGammaFix(flag(root, QStringLiteral("GammaFix")));
      gamma->setKneeOff(flag(root, QStringLiteral("KneeOff")));
      gamma->setCameraBlack0(flag(root, QStringLiteral("CameraBlack0")));
      // The coefficient is no argument of the factory call, so it is set afterwards, and only for
      // the one curve type that takes it from the file.
      if (coeff != 0.0 && gamma->curveType() == WexCurveMarvix) gamma->setCoefficient(coeff);
    }
  }
  if (gamma == nullptr || gamma->curve() == nullptr) return true;  // no curve: nothing added
  // The gamma was built under the name as given; the unique one is asked for only now, once it is
  // certain that the gamma will be added.
  gamma->setName(makeUniqueName(name));
  gamma->setComment(comment);
  addWexItem(m_rootItem, gamma);
  gamma->rebuildPoints();
  return true;
}

// ---- the folder

void GammaEditor::loadGroupData() {
  // The three blockers last until the end of the function, so slots connected to these widgets'
  // own signals do not run on a half-loaded library.
  const QSignalBlocker blockTree(m_treeWidget);
  const QSignalBlocker blockGroups(m_tableWidgetGroup);
  const QSignalBlocker blockItems(m_tableWidgetGroupItem);
  // The XML paths below are made by plain concatenation, so the folder string must end with a
  // separator; dir.filePath() adds one where needed.
  const QString folder = gammaEditorDir();
  const QDir dir(folder);
  if (dir.exists()) {
    // Curves load before group.xml, since its items are looked up among them by name. The filter
    // leaves hidden files out, and sorting by name makes the load order repeatable. A file that
    // fails to load is skipped and the rest still load.
    const QStringList files = dir.entryList({QStringLiteral("*.curve")}, QDir::Files, QDir::Name);
    for (const QString& file : files) loadCurveFile(dir.filePath(file));
  }

  QDomDocument groupsDoc;
  if (readDocument(folder + QStringLiteral("group.xml"), groupsDoc) &&
      groupsDoc.documentElement().tagName() == QLatin1String("GroupData")) {
    // Sorting is off while groups are appended, because a sorting table can move a row while its
    // cells are still being filled.
    m_tableWidgetGroup->setSortingEnabled(false);
    for (QDomElement g = groupsDoc.documentElement().firstChildElement(QStringLiteral("Group")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("Group"))) {
      auto group = std::make_unique<GroupData>();
      group->setName(g.attribute(QStringLiteral("Name")));
      group->setComment(g.attribute(QStringLiteral("Comment")));
      // Each item is resolved against the gammas loaded above, by the name in the document, so a
      // gamma renamed on loading to stay unique is not found under its old name.
      for (QDomElement item = g.firstChildElement(QStringLiteral("GroupItem")); !item.isNull();
           item = item.nextSiblingElement(QStringLiteral("GroupItem"))) {
        // setGamma refuses an index outside 0..4.
        group->setGamma(intOf(item, QStringLiteral("Index")), findGammaByName(item.attribute(QStringLiteral("Name"))));
      }
      appendGroup(std::move(group));
    }
    m_tableWidgetGroup->setSortingEnabled(true);
  }

  QDomDocument ui;
  if (readDocument(folder + QStringLiteral("UI.xml"), ui) && ui.documentElement().tagName() == QLatin1String("UI")) {
    const QDomElement root = ui.documentElement();
    int mode = intOf(root, QStringLiteral("ViewMode"));
    if (mode < 0 || mode > 2) mode = 2;  // only three views exist
    // The buttons are set along with the view because uiDocument derives the saved mode from them;
    // exactly one of the three ends up checked.
    setViewMode(mode);
    m_btnLinear->setChecked(mode == 0);
    m_btnLog->setChecked(mode == 1);
    m_btnLook->setChecked(mode == 2);
    const bool nits = intOf(root, QStringLiteral("PtMode")) != 0;
    // The two unit buttons are always set as opposites; a missing PtMode reads as 0 and selects
    // IRE.
    m_btnNits->setChecked(nits);
    m_btnIRE->setChecked(!nits);
  }
}

bool GammaEditor::saveGroupData() {
  const QString folder = gammaEditorDir();
  QDir dir(folder);
  // When the folder can't be created, the function returns before anything is written or removed.
  if (!dir.exists() && !QDir().mkpath(folder)) {
    qWarning().noquote() << "GammaEditor: cannot create" << folder;
    return false;
  }

  // Every document goes to a temporary file renamed over its old version;
  // a document that cannot be written keeps its old version.
  bool allWritten = true;
  QSet<QString> kept;
  // A failed write is recorded and logged but doesn't stop the others, so one bad document costs
  // only its own update.
  auto write = [&](const QString& file, const QByteArray& bytes) {
    kept.insert(file);
    if (!writeBytes(dir.filePath(file), bytes)) {
      qWarning().noquote() << "GammaEditor: cannot write" << dir.filePath(file) << "- its previous version is kept";
      allWritten = false;
    }
  };
  // Names come from the tree's item texts, and files runs parallel to them: files.at(i) belongs to
  // child i, so the tree must not change between the two loops.
  QStringList names;
  for (int i = 0; i < m_rootItem->childCount(); ++i) names.append(m_rootItem->child(i)->text(0));
  const QStringList files = libraryFileNames(names);
  for (int i = 0; i < m_rootItem->childCount(); ++i) {
    QTreeWidgetItem* item = m_rootItem->child(i);
    const QString& file = files.at(i);
    // An item that holds neither kind of gamma writes nothing, and its file name is then not
    // entered in kept.
    if (WexGammaData* wex = wexDataOf(item)) {
      write(file, wexCurveDocument(*wex));
    } else if (const auto* classic = qobject_cast<const GammaData*>(gammaDataOf(item))) {
      write(file, gammaCurveDocument(*classic));
    }
  }
  write(QStringLiteral("group.xml"), groupDocument());
  write(QStringLiteral("UI.xml"), uiDocument());

  // Only a library written whole replaces the folder's other files.
  if (!allWritten) return false;
  // This drops the files of deleted and renamed gammas: after renaming A to B, "B.curve" is in
  // kept and "A.curve" is removed. Any other visible file in the folder goes too, so nothing else
  // should be stored there; subfolders and hidden files are not listed and stay.
  for (const QString& file : dir.entryList(QDir::Files | QDir::System)) {
    if (kept.contains(file)) continue;
    // A file that can't be removed is only logged, and the save still counts as successful. A
    // leftover .curve file would be loaded again at the next start.
    if (!dir.remove(file)) qWarning().noquote() << "GammaEditor: cannot remove" << dir.filePath(file);
  }
  return true;
}
