/*
 * Reads a colour cube, hands it to a shared generator together with the look's settings and, once
 * the generator reports the end, writes the look file and an optional companion cube into camera
 * folders. slotBtnCreateOrlClicked prepares the input record and the output arrays, and these must
 * stay in place until the run is over. slotOrlGenStatus follows the progress, saves the results
 * and frees the arrays. m_runModel holds the model of this window's run and is negative when there
 * is none.
 */
#include "Tools/createorl.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customstyle.h"
#include "CommonUi/titlechrome.h"
#include "Tools/myedit.h"
#include "Tools/orlgenprogress.h"
#include "capplog.h"

#include <platform/os/FileReplace.h>

#include <openssl/evp.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kCardFolder = "PRIVATE/TAVRIN";

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

// Copies at most maxBytes of UTF-8 text into a zero-terminated field of
// fieldSize bytes, never cutting a character in two.
void copyField(char* field, std::size_t fieldSize, const QByteArray& utf8, std::size_t maxBytes) {
  // One byte is kept for the terminator: a 60-byte field with a limit of 60 takes at most 59 bytes
  // of text.
  std::size_t n = std::min({static_cast<std::size_t>(utf8.size()), maxBytes, fieldSize - 1});
  // Byte n is the first one left out. If it is a continuation byte, the cut falls inside a
  // character and moves back to that character's lead byte. Example: the bytes 61 C3 A9 with n = 2
  // have A9 at the cut, so n drops to 1 and only the 61 is kept.
  if (n < static_cast<std::size_t>(utf8.size())) {
    while (n > 0 && (static_cast<unsigned char>(utf8[static_cast<qsizetype>(n)]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(field, utf8.constData(), n);
  field[n] = '\0';
}

// The scan is bounded, so a field filled to its last byte without a terminator is still read
// within its limits.
QString fieldText(const char* field, std::size_t size) {
  return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

// A decimal number filling the whole piece; false for anything else and
// for values that are not finite.
bool parseValue(std::string_view piece, float& value) {
  // from_chars takes no leading plus sign, so one is removed first: "+0.5" gives 0.5.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return false;
  // from_chars ignores the locale and stops at the first character it cannot use. For "0.5x" it
  // stops at the x, end falls short of the piece and the value is refused.
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return ec == std::errc() && end == piece.data() + piece.size() && std::isfinite(value);
}

// to_chars ignores the locale, so the decimal separator is a point everywhere. The widest float
// needs a sign, 39 digits, a point and 6 decimals, 47 characters, which fits the buffer.
void appendFixed6(std::string& out, float v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), static_cast<double>(v), std::chars_format::fixed, 6);
  if (ec == std::errc()) out.append(buf, end);
}

QWidget* labelled(QWidget* parent, QHBoxLayout* row, const QString& text, int width = -1) {
  auto* label = new QLabel(text, parent);
  if (width > 0) label->setFixedWidth(width);
  row->addWidget(label);
  return label;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int w, int h) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFixedSize(w, h);
  return b;
}

// Buffers a still running generation writes into when the window goes
// first: kept (and reachable) until the process ends.
struct Abandoned {
  std::unique_ptr<OrlGenInput> input;
  std::unique_ptr<OrlGenOutput> output;
  std::unique_ptr<OrlGenOutputExtended> outputExtended;
  // The input cube, then the two output cubes.
  std::vector<OrlCubeEntry> cubes[3];
};
// Growing the list moves its entries, but the buffers hang on pointers and vectors and keep their
// addresses, so a generator still writing is not disturbed.
std::vector<Abandoned>& abandoned() {
  static std::vector<Abandoned> list;
  return list;
}

}  // namespace

// Works in three stages: widgets, connections, starting values. The first call of
// slotInuputColorEncodingChanged has to come late, because it uses the name edit, both the
// encoding and model boxes, the check box and the label.
CreateORL::CreateORL(QWidget* parent)
    : QWidget(parent),
      m_input(std::make_unique<OrlGenInput>()),
      m_output(std::make_unique<OrlGenOutput>()),
      m_outputExtended(std::make_unique<OrlGenOutputExtended>()) {
  setObjectName(QStringLiteral("CreateORLClass"));
  setWindowTitle(QStringLiteral("CreateORL"));
  setFixedSize(420, 480);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);

  auto* row1 = new QHBoxLayout();
  labelled(this, row1, QStringLiteral("Input Cube"), 80);
  m_leInputCubeFile = new QLineEdit(this);
  m_leInputCubeFile->setObjectName(QStringLiteral("m_leInputCubeFile"));
  // Shows the bare file name only; the full path is kept in m_cubePath, so typing here could not
  // change what is read.
  m_leInputCubeFile->setReadOnly(true);
  row1->addWidget(m_leInputCubeFile);
  m_btnSeletInput = button(this, "m_btnSeletInput", QStringLiteral("..."), 60, 26);
  row1->addWidget(m_btnSeletInput);
  layout->addLayout(row1);

  auto* row2 = new QHBoxLayout();
  labelled(this, row2, QStringLiteral("ORL name"), 80);
  m_leOutputOrlFile = new QLineEdit(this);
  m_leOutputOrlFile->setObjectName(QStringLiteral("m_leOutputOrlFile"));
  row2->addWidget(m_leOutputOrlFile);
  labelled(this, row2, QStringLiteral(".orl"));
  m_btnSelectOutput = button(this, "m_btnSelectOutput", QStringLiteral("..."), 60, 26);
  row2->addWidget(m_btnSelectOutput);
  layout->addLayout(row2);

  auto* row3 = new QHBoxLayout();
  labelled(this, row3, QStringLiteral("Cube input color encoding"));
  m_cmbInputColorEncoding = new QComboBox(this);
  m_cmbInputColorEncoding->setObjectName(QStringLiteral("m_cmbInputColorEncoding"));
  // The order counts: the index goes to the generator as inputEncoding, and indexes 0 and 1 are
  // the ones that offer a companion cube.
  m_cmbInputColorEncoding->addItems({QStringLiteral("Q-Log3/Q-Gamut3"), QStringLiteral("Q-Log3/Q-Gamut3.Cine"),
                                     QStringLiteral("ACEScc"), QStringLiteral("ACEScct")});
  m_cmbInputColorEncoding->setFixedHeight(20);
  row3->addWidget(m_cmbInputColorEncoding);
  layout->addLayout(row3);

  auto* row4 = new QHBoxLayout();
  m_chkCreateCubeForS_Gamut3 = new QCheckBox(this);
  m_chkCreateCubeForS_Gamut3->setObjectName(QStringLiteral("m_chkCreateCubeForS_Gamut3"));
  m_chkCreateCubeForS_Gamut3->setFixedHeight(20);
  row4->addWidget(m_chkCreateCubeForS_Gamut3);
  m_lbOutputCubeName = new QLabel(this);
  m_lbOutputCubeName->setObjectName(QStringLiteral("m_lbOutputCubeName"));
  m_lbOutputCubeName->setFixedHeight(20);
  m_lbOutputCubeName->setMinimumWidth(150);
  row4->addWidget(m_lbOutputCubeName, 1);
  layout->addLayout(row4);

  auto* row5 = new QHBoxLayout();
  // The caption in two lines: side by side the two would leave the choices
  // too little of the window's fixed width.
  auto* caption5 = new QVBoxLayout();
  caption5->setSpacing(0);
  caption5->addWidget(new QLabel(QStringLiteral("Output color encoding"), this));
  caption5->addWidget(new QLabel(QStringLiteral("(Metadata description)"), this));
  row5->addLayout(caption5);
  m_cmbOutputColorEncoding = new QComboBox(this);
  m_cmbOutputColorEncoding->setObjectName(QStringLiteral("m_cmbOutputColorEncoding"));
  // The index goes to the generator as outputEncoding, so a new order would change what is
  // written.
  m_cmbOutputColorEncoding->addItems(
      {QStringLiteral("Rec.709"), QStringLiteral("Rec.2100(PQ)"), QStringLiteral("Rec.2100(HLG)")});
  m_cmbOutputColorEncoding->setFixedHeight(20);
  row5->addWidget(m_cmbOutputColorEncoding);
  layout->addLayout(row5);

  auto* row6 = new QHBoxLayout();
  labelled(this, row6, QStringLiteral("Output range"));
  m_btnOutputRangeFull = button(this, "m_btnOutputRangeFull", QStringLiteral("Full"), 40, 26);
  m_btnOutputRangeFull->setCheckable(true);
  m_btnOutputRangeLegal = button(this, "m_btnOutputRangeLegal", QStringLiteral("Legal"), 40, 26);
  m_btnOutputRangeLegal->setCheckable(true);
  row6->addWidget(m_btnOutputRangeFull);
  row6->addWidget(m_btnOutputRangeLegal);
  row6->addStretch();
  layout->addLayout(row6);

  layout->addWidget(new QLabel(QStringLiteral("Look description"), this));
  m_teLookDescription = new MyEdit(this);
  m_teLookDescription->setObjectName(QStringLiteral("m_teLookDescription"));
  // The fixed-pitch face; where it is missing, the system's monospace one.
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(26);
  m_teLookDescription->setFont(font);
  // Lines break after MyEdit::kColumns characters, inside a word if need be, whatever the width of
  // the box.
  m_teLookDescription->setLineWrapMode(QTextEdit::FixedColumnWidth);
  m_teLookDescription->setLineWrapColumnOrWidth(MyEdit::kColumns);
  m_teLookDescription->setWordWrapMode(QTextOption::WrapAnywhere);
  layout->addWidget(m_teLookDescription, 1);

  auto* row8 = new QHBoxLayout();
  labelled(this, row8, QStringLiteral("Model:"));
  m_comboModel = new QComboBox(this);
  m_comboModel->setObjectName(QStringLiteral("m_comboModel"));
  // The order has to match Tolbra and Tolbra2, since the current index is compared with them.
  m_comboModel->addItems({QStringLiteral("TOLBRA"), QStringLiteral("TOLBRA 2")});
  m_comboModel->setMinimumSize(80, 26);
  row8->addWidget(m_comboModel);
  row8->addStretch();
  layout->addLayout(row8);

  auto* row9 = new QHBoxLayout();
  row9->addStretch();
  m_btnCreateOrl = button(this, "m_btnCreateOrl", QStringLiteral("Create ORL"), 80, 26);
  row9->addWidget(m_btnCreateOrl);
  layout->addLayout(row9);

  // Limits typed names to 59 ASCII characters. A slash is not among them, so a typed name cannot
  // lead into another folder.
  m_leOutputOrlFile->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[A-Za-z0-9_\\-\\.\\(\\)]{0,59}")), m_leOutputOrlFile));
  m_leOutputOrlFile->setAttribute(Qt::WA_InputMethodEnabled, false);
  m_teLookDescription->setAttribute(Qt::WA_InputMethodEnabled, false);
  commonui::installCustomStyle(this);

  m_panel = new OrlGenProgress();
  m_modal = std::make_unique<CCustomModalDialog>(this);
  m_modal->setContentWidget(m_panel);
  m_modal->disableResize();

  // The generator is one shared object, so this window also hears of runs it did not start;
  // slotOrlGenStatus saves nothing for those, because m_runModel is negative then.
  connect(OrlGen::instance(), &OrlGen::sigOrlGenStatus, this, &CreateORL::slotOrlGenStatus);
  connect(m_cmbInputColorEncoding, &QComboBox::currentIndexChanged, this, &CreateORL::slotInuputColorEncodingChanged);
  connect(m_comboModel, &QComboBox::currentIndexChanged, this, &CreateORL::slotModelChanged);
  connect(m_btnCreateOrl, &QPushButton::clicked, this, &CreateORL::slotBtnCreateOrlClicked);
  connect(m_btnSeletInput, &QPushButton::clicked, this, &CreateORL::slotInputCubeClicked);
  connect(m_btnSelectOutput, &QPushButton::clicked, this, &CreateORL::slotOutputOrlClicked);
  connect(m_btnOutputRangeFull, &QPushButton::clicked, this, &CreateORL::slotBtnOutputRangeFullClicked);
  connect(m_btnOutputRangeLegal, &QPushButton::clicked, this, &CreateORL::slotBtnOutputRangeLegalClicked);
  connect(m_panel, &OrlGenProgress::sigOrlGenCancel, this, &CreateORL::slotGenOrlCancel);
  // The cross in the dialog's title bar does the same as the panel's cancel signal, so closing the
  // dialog also stops a run.
  connect(m_modal->frame()->hTitleBar()->closeButton(), &QToolButton::clicked, this, &CreateORL::slotGenOrlCancel);
  connect(m_leOutputOrlFile, &QLineEdit::textChanged, this, &CreateORL::slotOutputOrlTextChanged);
  connect(m_leInputCubeFile, &QLineEdit::textChanged, this, &CreateORL::slotInputCubeFileTextChanged);

  m_btnCreateOrl->setEnabled(false);
  m_btnOutputRangeLegal->setChecked(true);
  m_btnOutputRangeFull->setChecked(false);
  {
    // The default is index 1, Q-Log3/Q-Gamut3.Cine. Blocking the signal keeps the slot from
    // running twice, as it is called directly afterwards.
    const QSignalBlocker block(m_cmbInputColorEncoding);
    m_cmbInputColorEncoding->setCurrentIndex(1);
  }
  slotInuputColorEncodingChanged(1);
  // Both folders start at the documents folder and then follow the user's choices separately.
  m_outputFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  m_inputFolder = m_outputFolder;
  m_chkCreateCubeForS_Gamut3->setChecked(false);
}

CreateORL::~CreateORL() {
  // Without a run of its own the window must not cancel the shared generator, which may be working
  // for someone else.
  if (m_runModel < 0) return;
  OrlGen* gen = OrlGen::instance();
  if (gen->getStatus() == OrlEnum::ORL_STATUS_RUNNING) gen->cancel();
  // cancel is only a request, so the buffers may be freed only after the run has really stopped.
  if (!gen->waitWhileRunning()) {
    // The generator still writes into these: they stay until the process ends.
    CAppLog::write(CAppLog::LOG_ERROR, "createorl", __LINE__, "CreateORL::~CreateORL",
                   "The look-file run did not stop; its buffers are kept.");
    // Moving the pointers and vectors leaves the heap blocks where they are, so the addresses
    // stored in the records stay valid.
    Abandoned a{std::move(m_input), std::move(m_output), std::move(m_outputExtended), {}};
    a.cubes[0] = std::move(m_inputCube);
    a.cubes[1] = std::move(m_outputCube[0]);
    a.cubes[2] = std::move(m_outputCube[1]);
    abandoned().push_back(std::move(a));
  }
}

// ---- cube files

int CreateORL::readCubeFile(const QString& path, std::vector<OrlCubeEntry>& data, int& size) {
  // Whatever fails later, the caller gets an empty array and a size of 0.
  data.clear();
  size = 0;
  if (QFileInfo(path).suffix().compare(QStringLiteral("cube"), Qt::CaseInsensitive) != 0) return CubeOpenError;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return CubeOpenError;
  // The whole file, mapped where the file system allows it.
  QByteArray copy;
  // The view points into the mapping or into copy, so the file and copy must both live until
  // parsing is done. An empty file leaves the view empty and ends as CubeFormatError.
  std::string_view text;
  if (file.size() > 0) {
    if (const uchar* mapped = file.map(0, file.size())) {
      text = std::string_view(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(file.size()));
    } else {
      copy = file.readAll();
      text = std::string_view(copy.constData(), static_cast<std::size_t>(copy.size()));
    }
  }

  std::size_t n = 0;
  std::size_t total = 0;
  std::size_t k = 0;
  std::string_view pieces[4];
  while (!text.empty()) {
    // A last line without a newline gives npos: the line takes the rest and text becomes empty,
    // which ends the loop.
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '#') continue;
    // Split at each single space; empty pieces count.
    std::size_t count = 0;
    // "0.1 0.2 0.3" counts as 3 pieces, but a doubled or trailing space adds an empty fourth one.
    // Such a line is skipped as no data line, and the missing entry then ends in CubeDataError.
    // Only four pieces are stored, while count goes on.
    std::size_t start = 0;
    for (;;) {
      const std::size_t space = line.find(' ', start);
      const std::string_view piece = line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
      if (count < 4) pieces[count] = piece;
      ++count;
      if (space == std::string_view::npos) break;
      start = space + 1;
    }
    const std::string_view first = pieces[0];
    if (first == "TITLE" || first == "LUT_3D_INPUT_RANGE" || first == "PROFILE_ID") continue;
    if (first == "LUT_3D_SIZE") {
      if (count != 2) continue;
      int value = 0;
      const auto [end, ec] = std::from_chars(pieces[1].data(), pieces[1].data() + pieces[1].size(), value);
      // Sizes from 16 to 129 are taken; 33 gives 33 * 33 * 33 = 35937 entries. The upper limit
      // also lets the size fit the 8-bit field that fillInput sets.
      if (ec != std::errc() || end != pieces[1].data() + pieces[1].size() || value < 16 || value > 129) {
        data.clear();
        return CubeSizeError;
      }
      n = static_cast<std::size_t>(value);
      total = n * n * n;
      data.assign(total, OrlCubeEntry{0, 0, 0, 0});
      // A repeated size line starts over with a new array, so entries are counted from zero again.
      k = 0;
      continue;
    }
    // Skips lines before the size line, blank lines and unknown keywords with another number of
    // pieces: "DOMAIN_MIN 0 0 0" has four.
    if (n == 0 || count != 3) continue;
    float rgb[3];
    if (k >= total || !parseValue(pieces[0], rgb[0]) || !parseValue(pieces[1], rgb[1]) ||
        !parseValue(pieces[2], rgb[2])) {
      // A line beyond the last entry, or one that holds no numbers.
      data.clear();
      return CubeDataError;
    }
    // In the file red runs fastest, in memory blue does. With n = 33, entry k = 34 has r = 1, g =
    // 1, b = 0 and goes to index (1 * 33 + 1) * 33 + 0 = 1122.
    const std::size_t r = k % n, g = (k / n) % n, b = k / (n * n);
    data[(r * n + g) * n + b] = {rgb[0], rgb[1], rgb[2], 0.0f};
    ++k;
  }
  if (n == 0) return CubeFormatError;
  // Too few entries: a cut-off cube is refused instead of being filled up with zeros.
  if (k != total) {
    data.clear();
    return CubeDataError;
  }
  size = static_cast<int>(n);
  return CubeOk;
}

// Undoes the reordering of readCubeFile: blue is the outer loop and red the inner one, so red runs
// fastest in the file again. The header goes in front unchanged, and the whole text is built in
// memory before the single write.
bool CreateORL::writeCubeFile(const QString& path, int n, const OrlCubeEntry* data, const QString& header) {
  if (n <= 0 || data == nullptr) return false;
  const std::size_t sn = static_cast<std::size_t>(n);
  std::string out = header.toUtf8().toStdString();
  // Three values such as 0.123456 with two spaces and the line end take 3 * 8 + 2 + 2 = 28 bytes,
  // so 30 per line normally avoids regrowing. It is an estimate, not a limit.
  out.reserve(out.size() + sn * sn * sn * 30);
  for (std::size_t b = 0; b < sn; ++b) {
    for (std::size_t g = 0; g < sn; ++g) {
      for (std::size_t r = 0; r < sn; ++r) {
        const OrlCubeEntry& e = data[(r * sn + g) * sn + b];
        appendFixed6(out, e.red);
        out += ' ';
        appendFixed6(out, e.green);
        out += ' ';
        appendFixed6(out, e.blue);
        out += "\r\n";
      }
    }
  }
  return platform::os::WriteFileReplacing(fsPath(path), out);
}

// Lets the user pick the card's root or a folder at or below PRIVATE/TAVRIN without nesting that
// path twice: "/m/PRIVATE/TAVRIN/PRO" gives "/m", and a path without it is returned as it is.
QString CreateORL::cardRoot(const QString& outputFolder) {
  const int at = outputFolder.lastIndexOf(QLatin1String(kCardFolder));
  if (at < 0) return outputFolder;
  // Drops the slash before the match as well. A match at position 0 has none, and max keeps the
  // length from going negative.
  return outputFolder.left(std::max(at - 1, 0));
}

// For "/m" and Tolbra this gives "/m/PRIVATE/TAVRIN/PRO/CAMERA/LTV5140/". Another model gets two
// folders, so its files are written twice. The trailing slash matters, because callers append the
// bare file name.
QStringList CreateORL::cameraFolders(const QString& outputFolder, int model) {
  const QString base = cardRoot(outputFolder) + QLatin1Char('/') + QLatin1String(kCardFolder) + QStringLiteral("/PRO/CAMERA/");
  if (model == Tolbra) return {base + QStringLiteral("LTV5140/")};
  return {base + QStringLiteral("LTV5146/"), base + QStringLiteral("LTV5148/")};
}

// An empty result means the digest failed; writeOrlFiles notices it by the length. The buffer has
// room for the largest digest and is then cut to the length reported.
QByteArray CreateORL::sha512(const QByteArray& bytes) {
  QByteArray digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int len = 0;
  if (EVP_Digest(bytes.constData(), static_cast<std::size_t>(bytes.size()), reinterpret_cast<unsigned char*>(digest.data()),
                 &len, EVP_sha512(), nullptr) != 1) {
    return {};
  }
  digest.resize(static_cast<qsizetype>(len));
  return digest;
}

// Builds the image once in memory, appends its digest and writes the same bytes to each camera
// folder. An incomplete image is written nowhere, and all its paths are added to failed. The list
// must come in empty, since the result depends on it.
bool CreateORL::writeOrlFiles(int model, QStringList& failed) {
  QByteArray image;
  bool complete = true;
  if (model == Tolbra) {
    const std::size_t length = grenmark::kFixedPart + m_output->variableLength;
    // The length comes from the generator's record, so it is checked before the copy could read
    // past the array.
    if (length > sizeof(m_output->image)) {
      complete = false;
    } else {
      image = QByteArray(reinterpret_cast<const char*>(m_output->image), static_cast<qsizetype>(length));
    }
  } else {
    const OrlGenOutputExtended& out = *m_outputExtended;
    // The same check for the three parts of variable length; the block between the runs has a
    // fixed size.
    if (out.firstRunLength > sizeof(out.firstRun) || out.secondRunLength > sizeof(out.secondRun) ||
        out.binaryLength > out.binary.size()) {
      complete = false;
    } else {
      // The parts follow one another without padding, in the order they have in the file.
      image.append(reinterpret_cast<const char*>(out.firstRun), static_cast<qsizetype>(out.firstRunLength));
      image.append(reinterpret_cast<const char*>(out.block), static_cast<qsizetype>(sizeof(out.block)));
      image.append(reinterpret_cast<const char*>(out.secondRun), static_cast<qsizetype>(out.secondRunLength));
      image.append(reinterpret_cast<const char*>(out.binary.data()), static_cast<qsizetype>(out.binaryLength));
    }
  }
  const QByteArray digest = complete ? sha512(image) : QByteArray();
  // A SHA-512 digest has 64 bytes; another length means that there is no digest, and a file must
  // not go out without one.
  if (digest.size() != 64) complete = false;
  // Appended last, so the digest covers everything in front of it but not itself.
  image += digest;
  // Taken from the input record, so it is the name the run started with, whatever the edit holds
  // now.
  const QString name = fieldText(m_input->orlFileName, sizeof(m_input->orlFileName));
  for (const QString& folder : cameraFolders(m_outputFolder, model)) {
    const QString path = folder + name;
    if (!complete || !platform::os::WriteFileReplacing(fsPath(path), std::string_view(image.constData(), static_cast<std::size_t>(image.size())))) {
      failed << path;
    }
  }
  return failed.isEmpty();
}

// variant chooses between the generator's two output cubes: 1 takes the second array, another
// value the first. As in writeOrlFiles, failed must come in empty.
bool CreateORL::writeCubeFiles(int model, int variant, QStringList& failed) {
  const bool first = model == Tolbra;
  const QString name = first ? fieldText(m_input->cubeNameModel1, sizeof(m_input->cubeNameModel1))
                             : fieldText(m_input->cubeNameModel2, sizeof(m_input->cubeNameModel2));
  const char* headerArea = first ? m_output->cubeHeader : m_outputExtended->cubeHeader;
  const QString header = fieldText(headerArea, grenmark::kCubeHeaderSize);
  const std::vector<OrlCubeEntry>& cube = m_outputCube[variant == 1 ? 1 : 0];
  const std::size_t n = static_cast<std::size_t>(m_cubeSize);
  // writeCubeFile trusts the size it is given, so the array must hold exactly n * n * n entries,
  // or the loops would read past its end.
  const bool sized = m_cubeSize > 0 && cube.size() == n * n * n;
  for (const QString& folder : cameraFolders(m_outputFolder, model)) {
    const QString path = folder + name;
    if (!sized || !writeCubeFile(path, m_cubeSize, cube.data(), header)) failed << path;
  }
  return failed.isEmpty();
}

// ---- dialog

QString CreateORL::orlFileName() const {
  const QString text = m_leOutputOrlFile->text();
  return text.isEmpty() ? QString() : text + QStringLiteral(".orl");
}

// The arrays are filled while a run is prepared and given back when it ends or is refused.
bool CreateORL::holdsRunData() const {
  return !m_inputCube.empty() || !m_outputCube[0].empty() || !m_outputCube[1].empty();
}

void CreateORL::slotInputCubeClicked() {
  const QString title = QStringLiteral("Select Inupt Cube File");
  const QString filter = QStringLiteral("*.cube");
  // A hook, where one is set, answers in place of the file dialog.
  const QString file = m_hooks.openFile ? m_hooks.openFile(title, m_inputFolder, filter)
                                        : QFileDialog::getOpenFileName(this, title, m_inputFolder, filter);
  // Empty means the dialog was cancelled; the earlier choice stays.
  if (file.isEmpty()) return;
  const QFileInfo info(file);
  m_cubePath = file;
  m_inputFolder = info.absolutePath();
  m_leInputCubeFile->setText(info.fileName());
  QString base = info.completeBaseName();
  // Cuts to the same 59 characters the validator allows for typed names. Setting the text also
  // rebuilds the companion's name through textChanged.
  if (base.size() >= 60) base = base.left(59);
  m_leOutputOrlFile->setText(base);
}

void CreateORL::updateCreateEnabled() {
  // Both the cube and the look name are needed: a run without a name would
  // write a file with an empty name.
  m_btnCreateOrl->setEnabled(!m_leInputCubeFile->text().isEmpty() && !m_leOutputOrlFile->text().isEmpty());
}

void CreateORL::slotInputCubeFileTextChanged() { updateCreateEnabled(); }

void CreateORL::slotOutputOrlClicked() {
  const QString title = QStringLiteral("Select Output Orl File Directory");
  const QString folder = m_hooks.chooseFolder
                             ? m_hooks.chooseFolder(title, m_outputFolder)
                             : QFileDialog::getExistingDirectory(this, title, m_outputFolder, QFileDialog::ShowDirsOnly);
  if (!folder.isEmpty()) m_outputFolder = folder;
}

void CreateORL::slotOutputOrlTextChanged(const QString& text) {
  Q_UNUSED(text);
  updateCreateEnabled();
  // The companion's name is made from the look's name, so it has to follow each change.
  slotInuputColorEncodingChanged(m_cmbInputColorEncoding->currentIndex());
}

void CreateORL::slotInuputColorEncodingChanged(int index) {
  // Keeps the companion's name within the limits fillInput copies it with, 29 and 60 bytes. With
  // "S3Cto" the parts are 5 + 18 + 5 = 28 characters for Tolbra and 5 + 49 + 5 = 59 otherwise.
  // "S3to" is one character shorter, so keep + 1 reaches the same totals.
  const int keep = m_comboModel->currentIndex() == Tolbra ? 18 : 49;
  const QString orl = orlFileName();
  // Cuts at the last point only, so points inside the name stay: "a.b.orl" gives "a.b".
  const QString base = orl.left(orl.lastIndexOf(QLatin1Char('.')));
  QString name;
  if (index == 0) {
    m_chkCreateCubeForS_Gamut3->setEnabled(true);
    m_chkCreateCubeForS_Gamut3->setText(QStringLiteral("Create cube for Q-Gamut3.Cine"));
    name = QStringLiteral("S3Cto") + base.left(keep) + QStringLiteral(".cube");
  } else if (index == 1) {
    m_chkCreateCubeForS_Gamut3->setEnabled(true);
    m_chkCreateCubeForS_Gamut3->setText(QStringLiteral("Create cube for Q-Gamut3"));
    name = QStringLiteral("S3to") + base.left(keep + 1) + QStringLiteral(".cube");
  } else {
    // No companion for these encodings: nothing is offered or carried on.
    m_lbOutputCubeName->clear();
    m_lbOutputCubeName->setToolTip(QString());
    m_chkCreateCubeForS_Gamut3->setChecked(false);
    m_chkCreateCubeForS_Gamut3->setEnabled(false);
    return;
  }
  if (orl.isEmpty()) return;
  // The tooltip is where the full name is kept: confirmOverwrite and fillInput read it from there,
  // because the label's own text may be shortened.
  m_lbOutputCubeName->setToolTip(name);
  m_lbOutputCubeName->setText(
      m_lbOutputCubeName->fontMetrics().elidedText(name, Qt::ElideMiddle, m_lbOutputCubeName->width() - 20));
}

void CreateORL::slotModelChanged(int index) {
  Q_UNUSED(index);
  // The models allow names of different lengths, so the companion's name is cut anew.
  slotInuputColorEncodingChanged(m_cmbInputColorEncoding->currentIndex());
}

void CreateORL::slotBtnOutputRangeFullClicked() {
  // A click toggles a checkable button, so both states are set outright. Clicking the one already
  // chosen then leaves it on, and exactly one stays checked.
  m_btnOutputRangeFull->setChecked(true);
  m_btnOutputRangeLegal->setChecked(false);
}

void CreateORL::slotBtnOutputRangeLegalClicked() {
  m_btnOutputRangeLegal->setChecked(true);
  m_btnOutputRangeFull->setChecked(false);
}

void CreateORL::showError(const QString& text) {
  CCustomMessageBox box(this);
  box.critical(QStringLiteral("error"), text);
}

bool CreateORL::askOverwrite(const QString& name) {
  CCustomMessageBox box(this);
  // Only the answer 1 counts as consent. Otherwise the name edit gets the focus, ready for another
  // name.
  if (box.question(QStringLiteral("overwrite file?"), name + QStringLiteral(" already exists. Do you want to overwrite it?")) ==
      1) {
    return true;
  }
  m_leOutputOrlFile->setFocus();
  return false;
}

bool CreateORL::confirmOverwrite() {
  // The same folders the files will be written to. A name found in both camera folders is asked
  // about once.
  const QStringList folders = cameraFolders(m_outputFolder, m_comboModel->currentIndex());
  auto existsInAny = [&folders](const QString& name) {
    for (const QString& folder : folders) {
      if (QFileInfo::exists(folder + name)) return true;
    }
    return false;
  };
  const QString orl = orlFileName();
  if (existsInAny(orl) && !askOverwrite(orl)) return false;
  const QString companion = m_lbOutputCubeName->toolTip();
  // The companion matters only when it will be written. Refusing either question stops the run
  // before anything has started.
  if (m_chkCreateCubeForS_Gamut3->isChecked() && !companion.isEmpty() && existsInAny(companion) &&
      !askOverwrite(companion)) {
    return false;
  }
  return true;
}

void CreateORL::fillInput(int model) {
  OrlGenInput& in = *m_input;
  // Zeroing first leaves the cube name of the model not in use empty and lets no text of an
  // earlier run remain.
  std::memset(static_cast<void*>(&in), 0, sizeof(in));
  // A box without a selection has index -1, which would turn into 255 in the 8-bit field; it
  // becomes 0 instead.
  in.inputEncoding = static_cast<std::uint8_t>(std::max(0, m_cmbInputColorEncoding->currentIndex()));
  in.outputEncoding = static_cast<std::uint8_t>(std::max(0, m_cmbOutputColorEncoding->currentIndex()));
  in.outputRange = m_btnOutputRangeFull->isChecked() ? 0 : 1;
  copyField(in.cameraModel, sizeof(in.cameraModel), model == Tolbra ? QByteArray("LTV-5140") : QByteArray("LTV-514X"),
            sizeof(in.cameraModel));
  copyField(in.orlFileName, sizeof(in.orlFileName), orlFileName().toUtf8(), sizeof(in.orlFileName));
  copyField(in.application, sizeof(in.application), QByteArray("Quillmar"), sizeof(in.application));
  copyField(in.applicationVersion, sizeof(in.applicationVersion), QByteArray("4.0"), sizeof(in.applicationVersion));
  copyField(in.description, sizeof(in.description), m_teLookDescription->toPlainText().toUtf8(), sizeof(in.description));
  copyField(in.cubeFileName, sizeof(in.cubeFileName), m_leInputCubeFile->text().toUtf8(), 128);
  in.cubeSize = static_cast<std::uint8_t>(m_cubeSize);
  // Only the address is passed on: m_inputCube must be filled before this and must not be resized
  // or freed until the run is over.
  in.cubeData = m_inputCube.data();
  const QByteArray companion = m_lbOutputCubeName->toolTip().toUtf8();
  if (model == Tolbra) {
    copyField(in.cubeNameModel1, sizeof(in.cubeNameModel1), companion, 29);
  } else {
    copyField(in.cubeNameModel2, sizeof(in.cubeNameModel2), companion, 60);
  }
}

void CreateORL::showRunFrame() {
  m_modal->frame()->hTitleBar()->titleLabel()->setText(QStringLiteral("Generate ORL"));
  m_modal->showDialog(true);
}

void CreateORL::releaseInputCube() {
  // Swapping with an empty vector gives the memory back, which clear would not do. A cube of size
  // 129 holds 2146689 entries.
  std::vector<OrlCubeEntry>().swap(m_inputCube);
  m_cubeSize = 0;
}

void CreateORL::releaseOutputArrays() {
  std::vector<OrlCubeEntry>().swap(m_outputCube[0]);
  std::vector<OrlCubeEntry>().swap(m_outputCube[1]);
  // The records must not keep addresses of arrays that have just been freed.
  m_output->cube[0] = m_output->cube[1] = nullptr;
  m_outputExtended->cube[0] = m_outputExtended->cube[1] = nullptr;
}

void CreateORL::slotBtnCreateOrlClicked() {
  OrlGen* gen = OrlGen::instance();
  // An earlier run still owns the cube data, the records and the arrays:
  // wait for it (bounded), and take its last report before anything is
  // touched.
  if (!gen->waitWhileRunning()) {
    CAppLog::write(CAppLog::LOG_ERROR, "createorl", __LINE__, "CreateORL::slotBtnCreateOrlClicked",
                   "An earlier look-file run is still going; the new run is refused.");
    m_panel->showFailure();
    showRunFrame();
    return;
  }
  // Delivers the status reports still queued for this window, so an earlier run is saved and its
  // arrays are freed now. Left in the queue, its last report would be taken for one of the new
  // run.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);

  int n = 0;
  const int result = readCubeFile(m_cubePath, m_inputCube, n);
  if (result != CubeOk) {
    // The panel has not been shown yet, so a bad cube ends in a message box and leaves no run
    // behind.
    releaseInputCube();
    QString text;
    switch (result) {
      case CubeOpenError: text = QStringLiteral("Cube File Open Error"); break;
      case CubeSizeError: text = QStringLiteral("Unsupported Cube Size"); break;
      case CubeDataError: text = QStringLiteral("Cube Data Error"); break;
      case CubeFormatError: text = QStringLiteral("Invalid Cube Format"); break;
      default: text = QStringLiteral("Cube Read Error"); break;
    }
    showError(text);
    return;
  }
  m_cubeSize = n;
  if (!confirmOverwrite()) {
    releaseInputCube();
    return;
  }

  // An index of -1 counts as Tolbra too, so the model is one of the two from here on.
  const int model = m_comboModel->currentIndex() == Tolbra2 ? Tolbra2 : Tolbra;
  fillInput(model);
  const std::size_t total = static_cast<std::size_t>(n) * n * n;
  // Both arrays get the input's entry count before the start, because the generator receives bare
  // addresses and cannot enlarge them.
  m_outputCube[0].assign(total, OrlCubeEntry{0, 0, 0, 0});
  m_outputCube[1].assign(total, OrlCubeEntry{0, 0, 0, 0});

  // The panel is reset before the frame appears, so the result of an earlier run does not show.
  m_panel->showStart();
  showRunFrame();

  // Set before exec, so that an early report is already recognised as belonging to this window.
  m_runModel = model;
  bool started = false;
  if (model == Tolbra) {
    m_output->cube[0] = m_outputCube[0].data();
    m_output->cube[1] = m_outputCube[1].data();
    // An area the generator leaves untouched then reads as an empty header, not as one from an
    // earlier run.
    std::memset(m_output->cubeHeader, 0, sizeof(m_output->cubeHeader));
    started = gen->exec(*m_input, *m_output);
  } else {
    m_outputExtended->cube[0] = m_outputCube[0].data();
    m_outputExtended->cube[1] = m_outputCube[1].data();
    std::memset(m_outputExtended->cubeHeader, 0, sizeof(m_outputExtended->cubeHeader));
    started = gen->exec(*m_input, *m_outputExtended);
  }
  // A refused run is cleaned up here, since no final report can be counted on to do it.
  if (!started) {
    CAppLog::write(CAppLog::LOG_ERROR, "createorl", __LINE__, "CreateORL::slotBtnCreateOrlClicked",
                   "The look-file generator refused the run.");
    m_runModel = -1;
    releaseInputCube();
    releaseOutputArrays();
    m_panel->showFailure();
  }
}

void CreateORL::slotOrlGenStatus(int progress, int status) {
  m_panel->showProgress(progress + 1);
  // Other statuses only move the progress display; the three named here end the run.
  if (status != OrlEnum::ORL_STATUS_FAILED && status != OrlEnum::ORL_STATUS_CANCELED &&
      status != OrlEnum::ORL_STATUS_FINISHED) {
    return;
  }
  if (m_runModel < 0) return;  // no run of this window
  // Reading the status orders this thread after everything the generator
  // wrote before it set its last status (records and arrays).
  OrlGen::instance()->getStatus();
  // The model the run was started with, not the one the box shows now.
  const int model = m_runModel;
  if (status == OrlEnum::ORL_STATUS_FINISHED) {
    bool ok = true;
    // mkpath also creates missing parents and accepts folders that exist. Its result is not
    // needed: a folder that is still missing makes the write fail and lands in the list of failed
    // paths.
    for (const QString& folder : cameraFolders(m_outputFolder, model)) QDir().mkpath(folder);
    if (m_chkCreateCubeForS_Gamut3->isChecked()) {
      QStringList failed;
      // Input index 0 takes the generator's second array for the companion, index 1 the first.
      const int variant = m_cmbInputColorEncoding->currentIndex() == 0 ? 1 : 0;
      if (!writeCubeFiles(model, variant, failed)) {
        showError(QStringLiteral("Save cube file error:") + failed.join(QLatin1Char('\n')));
        ok = false;
      }
    }
    QStringList failed;
    // The look file is written even when the cube could not be saved; ok stays false, and the
    // panel then shows a failure.
    if (!writeOrlFiles(model, failed)) {
      showError(QStringLiteral("Save orl file error:") + failed.join(QLatin1Char('\n')));
      ok = false;
    }
    releaseInputCube();
    if (ok) {
      // The folders the files went to (a card's camera folders).
      QStringList written;
      for (const QString& folder : cameraFolders(m_outputFolder, model))
        written.append(QDir::toNativeSeparators(QDir::cleanPath(folder)));
      m_panel->showFinished(written.join(QLatin1Char('\n')));
    } else {
      m_panel->showFailure();
    }
  } else if (status == OrlEnum::ORL_STATUS_FAILED) {
    releaseInputCube();
    m_panel->showFailure();
  } else {
    // A cancelled run writes no files and puts no result on the panel.
    releaseInputCube();
  }
  // Comes after the saving, because writeCubeFiles reads these arrays. With m_runModel negative
  // again, a further report is not saved a second time.
  releaseOutputArrays();
  m_runModel = -1;
}

void CreateORL::slotGenOrlCancel() {
  // The dialog closes in each case; the status then decides the rest. A running generator is only
  // asked to stop, and the arrays are freed when its last report arrives.
  m_modal->slotClose();
  OrlGen* gen = OrlGen::instance();
  const int status = gen->getStatus();
  // The generator can have finished although saving failed, so the panel's label is checked as
  // well: the window closes only when it reads "Finished".
  if (status == OrlEnum::ORL_STATUS_RUNNING) {
    gen->cancel();
  } else if (status == OrlEnum::ORL_STATUS_FINISHED && m_panel->label()->text() == QStringLiteral("Finished")) {
    close();
  }
}
