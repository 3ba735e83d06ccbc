// The process-wide handle of the look-file generator (Grenmark): it starts
// the library once, turns its status callback into the signal
// sigOrlGenStatus (queued to receivers on other threads) and starts runs.
#pragma once

#include <grenmark/Grenmark.h>

#include <QObject>

#include <chrono>

class OrlGen : public QObject {
  Q_OBJECT

 public:
  // How long exec (and waitWhileRunning) waits for an earlier run.
  static constexpr std::chrono::milliseconds kDefaultWaitBound{30000};

  static OrlGen* instance();
  // The plain function given to Grenmark; any thread.
  static void statusCallback(int progress, OrlEnum::ORL_STATUS status);

  // The generator's status. Its read also orders the calling thread after
  // the generator's writes that came before that status was set.
  int getStatus() const;
  void cancel();
  // Waits while an earlier run reports 2, pausing between polls, at most the
  // wait bound; then starts the run. False (nothing started) when the
  // earlier run is still going after the bound or the library refuses.
  bool exec(const OrlGenInput& input, OrlGenOutput& output);
  bool exec(const OrlGenInput& input, OrlGenOutputExtended& output);
  // The wait of exec alone: true once no run is going.
  bool waitWhileRunning() const;

  // Tests lower the bound; a zero or negative value restores the default.
  static void setWaitBound(std::chrono::milliseconds bound);
  static std::chrono::milliseconds waitBound();

 signals:
  void sigOrlGenStatus(int progress, int status);

 private:
  OrlGen();
  ~OrlGen() override;

  Grenmark m_grenmark;
};
