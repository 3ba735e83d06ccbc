// The base of every user gamma of the gamma editor: name, comment, the four
// camera-process flags and the undo and editing-mode operations.
//
// User gammas are held through std::shared_ptr (the editor's tree, and the
// conversion links between a parametric gamma and the classic gamma made from
// it); they are never given a Qt parent.
#pragma once

#include <QObject>
#include <QString>

class BaseGammaData : public QObject {
  Q_OBJECT

 public:
  explicit BaseGammaData(const QString& name = QString(), const QString& comment = QString(),
                         QObject* parent = nullptr);
  ~BaseGammaData() override;

  const QString& name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }
  const QString& comment() const { return m_comment; }
  void setComment(const QString& comment) { m_comment = comment; }

  // Camera-process flags "Black Clip Off", "Gamma Fix", "Knee Off" and
  // "Camera Black 0".
  bool blackClipOff() const { return m_blackClipOff; }
  void setBlackClipOff(bool on) { m_blackClipOff = on; }
  bool gammaFix() const { return m_gammaFix; }
  void setGammaFix(bool on) { m_gammaFix = on; }
  bool kneeOff() const { return m_kneeOff; }
  void setKneeOff(bool on) { m_kneeOff = on; }
  bool cameraBlack0() const { return m_cameraBlack0; }
  void setCameraBlack0(bool on) { m_cameraBlack0 = on; }

  virtual bool canRedo() const { return false; }
  virtual bool canUndo() const { return false; }
  virtual void undo() {}
  virtual void redo() {}
  virtual bool isParametric() const { return false; }
  // Enables the editor's "Parametric" button.
  virtual bool canEditParametric() const { return false; }
  // Enables the editor's "Free Edit" button.
  virtual bool canEditFree() const { return false; }

 protected:
  void copyFlagsFrom(const BaseGammaData& other);

 private:
  QString m_name;
  QString m_comment;
  bool m_blackClipOff = false;
  bool m_gammaFix = false;
  bool m_kneeOff = false;
  bool m_cameraBlack0 = true;
};

// Registers the types the gamma model sends through signals and QVariants:
// "T" (the parameter value, a double), "WexCurveType", "wex::CurveSmoothing",
// "wex::CurveViewMode" and "QList<GroupData*>". Runs once; every gamma's
// constructor calls it.
void registerGammaModelTypes();
