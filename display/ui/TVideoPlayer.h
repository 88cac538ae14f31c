#pragma once
// The movie players: TVideoPlayer, the central widget of a movie window, and
// VideoPlayer, a stand-alone player with its own "Open..." button and an
// error line. Both decode the file with FFmpeg (TMovieDecoder) and show its
// frames in a video area at the stream's frame rate; a play/pause button
// whose icon shows the action it offers, and a slider of the position in
// milliseconds.

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

#include "display/movie/TMovieDecoder.h"

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

// Shows one frame, scaled to fit and centred, on black.
class TVideoArea : public QWidget {
  Q_OBJECT

public:
  explicit TVideoArea(QWidget* parent = nullptr);
  void setFrame(const QImage& frame);
  const QImage& frame() const { return mFrame; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage mFrame;
};

// The clock and the decoder of a player: plays, pauses and seeks, and tells
// its state, position and length as a media player does.
class TMoviePlayback : public QObject {
  Q_OBJECT

public:
  enum PlaybackState { StoppedState, PlayingState, PausedState };
  // The loop count that repeats without end.
  static constexpr int Infinite = -1;

  TMoviePlayback(TVideoArea* output, QObject* parent);
  // Opens the movie and shows its first frame; false with errorString().
  bool setSource(const QString& path);
  const QString& errorString() const { return mError; }
  bool hasMovie() const { return mDecoder.isOpen(); }
  PlaybackState playbackState() const { return mState; }
  qint64 position() const;
  qint64 duration() const { return hasMovie() ? mDecoder.duration() : 0; }
  double frameRate() const { return mDecoder.frameRate(); }
  int loops() const { return mLoops; }
  void setLoops(int loops) { mLoops = loops; }

public Q_SLOTS:
  void play();
  void pause();
  // Pauses a playing movie, plays any other.
  void togglePlay();
  void stop();
  void setPosition(qint64 milliseconds);

Q_SIGNALS:
  void playbackStateChanged(TMoviePlayback::PlaybackState state);
  void positionChanged(qint64 milliseconds);
  void durationChanged(qint64 milliseconds);
  void errorOccurred();

private:
  void nextFrame();
  bool showFrame();
  void setState(PlaybackState state);
  void reportError();

  TVideoArea* mOutput;
  TMovieDecoder mDecoder;
  QTimer* mTimer;
  PlaybackState mState = StoppedState;
  QString mError;
  int mLoops = 1;
  int mShown = 0;
};

class TVideoPlayer : public QWidget {
  Q_OBJECT

public:
  // Builds the player on the file; a file that cannot be played disables
  // the play button and writes the error to the log. Throws
  // std::runtime_error when there is no file at the path.
  TVideoPlayer(const QString& path, QWidget* parent = nullptr);

  void setLoop(bool loop);
  void stop();
  bool loop() const { return mLoop; }

  TMoviePlayback* mediaPlayer() const { return mMediaPlayer; }
  QPushButton* playButton() const { return mPlayButton; }
  QSlider* positionSlider() const { return mPositionSlider; }
  TVideoArea* videoWidget() const { return mVideoWidget; }

public Q_SLOTS:
  void play();
  void mediaStateChanged(TMoviePlayback::PlaybackState state);
  void positionChanged(qint64 position);
  void durationChanged(qint64 duration);
  void setPosition(int position);
  void sliderClicked();
  void handleError();

private:
  TMoviePlayback* mMediaPlayer;
  QPushButton* mPlayButton;
  QSlider* mPositionSlider;
  TVideoArea* mVideoWidget;
  bool mLoop = false;
};

class VideoPlayer : public QWidget {
  Q_OBJECT

public:
  explicit VideoPlayer(QWidget* parent = nullptr);

  // Loads a file as "Open..." does once a file is chosen.
  void setSource(const QString& path);
  TMoviePlayback* mediaPlayer() const { return mMediaPlayer; }
  QPushButton* playButton() const { return mPlayButton; }
  QSlider* positionSlider() const { return mPositionSlider; }
  QLabel* errorLabel() const { return mErrorLabel; }

public Q_SLOTS:
  void openFile();
  void play();
  void mediaStateChanged(TMoviePlayback::PlaybackState state);
  void positionChanged(qint64 position);
  void durationChanged(qint64 duration);
  void setPosition(qint64 position);
  void handleError();

private:
  TVideoArea* mVideoWidget;
  TMoviePlayback* mMediaPlayer;
  QPushButton* mPlayButton;
  QSlider* mPositionSlider;
  QLabel* mErrorLabel;
};
