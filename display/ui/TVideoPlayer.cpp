#include "display/ui/TVideoPlayer.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OpenFileChooser.h"

namespace {

// The play button, disabled, with the play icon.
QPushButton* MakePlayButton(QWidget* player) {
  auto* button = new QPushButton(player);
  button->setEnabled(false);
  button->setIcon(player->style()->standardIcon(QStyle::SP_MediaPlay));
  return button;
}

// The playback's notifications to the player's slots of the same names.
template <class Player>
void ConnectPlayback(TMoviePlayback* playback, Player* player) {
  QObject::connect(playback, &TMoviePlayback::playbackStateChanged, player, &Player::mediaStateChanged);
  QObject::connect(playback, &TMoviePlayback::positionChanged, player, &Player::positionChanged);
  QObject::connect(playback, &TMoviePlayback::durationChanged, player, &Player::durationChanged);
  QObject::connect(playback, &TMoviePlayback::errorOccurred, player, &Player::handleError);
}

}  // namespace

TVideoArea::TVideoArea(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TVideoArea::setFrame(const QImage& frame) {
  mFrame = frame;
  updateGeometry();
  update();
}

QSize TVideoArea::sizeHint() const { return mFrame.isNull() ? QSize(320, 240) : mFrame.size(); }

void TVideoArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (mFrame.isNull()) return;
  const QSize fitted = mFrame.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, mFrame);
}

TMoviePlayback::TMoviePlayback(TVideoArea* output, QObject* parent)
    : QObject(parent), mOutput(output), mTimer(new QTimer(this)) {
  mTimer->setTimerType(Qt::PreciseTimer);
  connect(mTimer, &QTimer::timeout, this, &TMoviePlayback::nextFrame);
}

bool TMoviePlayback::setSource(const QString& path) {
  stop();
  mError.clear();
  if (!mDecoder.open(path)) {
    reportError();
    return false;
  }
  mTimer->setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / mDecoder.frameRate()))));
  Q_EMIT durationChanged(duration());
  showFrame();
  Q_EMIT positionChanged(0);
  return true;
}

qint64 TMoviePlayback::position() const { return hasMovie() ? mDecoder.frameTime(mShown) : 0; }

void TMoviePlayback::reportError() {
  mError = mDecoder.errorString();
  mTimer->stop();
  setState(StoppedState);
  Q_EMIT errorOccurred();
}

void TMoviePlayback::setState(PlaybackState state) {
  if (mState == state) return;
  mState = state;
  Q_EMIT playbackStateChanged(state);
}

bool TMoviePlayback::showFrame() {
  QImage frame;
  if (!mDecoder.readFrame(frame)) return false;
  mShown = mDecoder.nextFrame() - 1;
  if (mOutput) mOutput->setFrame(frame);
  return true;
}

void TMoviePlayback::play() {
  if (!hasMovie() || mState == PlayingState) return;
  mTimer->start();
  setState(PlayingState);
}

void TMoviePlayback::togglePlay() {
  if (mState == PlayingState)
    pause();
  else
    play();
}

void TMoviePlayback::pause() {
  if (!hasMovie()) return;
  mTimer->stop();
  setState(PausedState);
}

void TMoviePlayback::stop() {
  mTimer->stop();
  if (hasMovie() && mShown != 0) setPosition(0);
  setState(StoppedState);
}

void TMoviePlayback::setPosition(qint64 milliseconds) {
  if (!hasMovie()) return;
  if (!mDecoder.seek(mDecoder.frameAt(milliseconds)) || !showFrame()) {
    if (!mDecoder.errorString().isEmpty()) reportError();
    return;
  }
  Q_EMIT positionChanged(position());
}

void TMoviePlayback::nextFrame() {
  if (showFrame()) {
    Q_EMIT positionChanged(position());
    return;
  }
  if (!mDecoder.errorString().isEmpty()) {
    reportError();
    return;
  }
  // The end of the movie: round again, or back to the start and stopped.
  if (mLoops == Infinite) {
    setPosition(0);
    return;
  }
  stop();
}

TVideoPlayer::TVideoPlayer(const QString& path, QWidget* parent) : QWidget(parent) {
  if (!QFileInfo(path).isFile()) throw std::runtime_error(("No movie file at " + QDir::toNativeSeparators(path)).toStdString());
  mVideoWidget = new TVideoArea(this);
  mMediaPlayer = new TMoviePlayback(mVideoWidget, this);
  mPlayButton = MakePlayButton(this);
  ConnectClick(mPlayButton, this, &TVideoPlayer::play);
  mPositionSlider = new QSlider(Qt::Horizontal, this);
  mPositionSlider->setRange(0, 100);
  connect(mPositionSlider, &QSlider::sliderMoved, this, &TVideoPlayer::setPosition);
  connect(mPositionSlider, &QSlider::sliderReleased, this, &TVideoPlayer::sliderClicked);
  mPlayButton->setEnabled(true);

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(0, 0, 0, 0);
  controls->addWidget(mPlayButton);
  controls->addWidget(mPositionSlider);
  auto* layout = new QVBoxLayout;
  layout->addWidget(mVideoWidget);
  layout->addLayout(controls);
  setLayout(layout);

  ConnectPlayback(mMediaPlayer, this);
  mMediaPlayer->setSource(path);
  mMediaPlayer->setPosition(0);
  mVideoWidget->repaint();
  repaint();
}

void TVideoPlayer::play() {
  mMediaPlayer->togglePlay();
  mediaStateChanged(mMediaPlayer->playbackState());
}

void TVideoPlayer::mediaStateChanged(TMoviePlayback::PlaybackState state) {
  switch (state) {
  case TMoviePlayback::StoppedState:
    mPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    mMediaPlayer->setPosition(0);
    mPositionSlider->setValue(0);
    break;
  case TMoviePlayback::PlayingState: mPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPause)); break;
  case TMoviePlayback::PausedState: mPlayButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay)); break;
  }
}

void TVideoPlayer::positionChanged(qint64 position) { mPositionSlider->setValue(static_cast<int>(position)); }

void TVideoPlayer::durationChanged(qint64 duration) { mPositionSlider->setRange(0, static_cast<int>(duration)); }

void TVideoPlayer::setPosition(int position) { mMediaPlayer->setPosition(position); }

void TVideoPlayer::sliderClicked() {
  const int position = mPositionSlider->sliderPosition();
  mMediaPlayer->pause();
  mMediaPlayer->setPosition(position);
  mediaStateChanged(mMediaPlayer->playbackState());
}

void TVideoPlayer::handleError() {
  mPlayButton->setEnabled(false);
  Report("Error: " + mMediaPlayer->errorString() + "\n");
}

void TVideoPlayer::setLoop(bool loop) {
  mLoop = loop;
  mMediaPlayer->setLoops(loop ? TMoviePlayback::Infinite : 1);
}

void TVideoPlayer::stop() { mMediaPlayer->pause(); }

VideoPlayer::VideoPlayer(QWidget* parent) : QWidget(parent) {
  mVideoWidget = new TVideoArea(this);
  mMediaPlayer = new TMoviePlayback(mVideoWidget, this);
  auto* openButton = new QPushButton(tr("Open..."), this);
  ConnectClick(openButton, this, &VideoPlayer::openFile);
  mPlayButton = MakePlayButton(this);
  ConnectClick(mPlayButton, this, &VideoPlayer::play);
  mPositionSlider = new QSlider(Qt::Horizontal, this);
  mPositionSlider->setRange(0, 0);
  connect(mPositionSlider, &QSlider::sliderMoved, this, [this](int position) { setPosition(position); });
  mErrorLabel = new QLabel(this);
  mErrorLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(0, 0, 0, 0);
  controls->addWidget(openButton);
  controls->addWidget(mPlayButton);
  controls->addWidget(mPositionSlider);
  auto* layout = new QVBoxLayout;
  layout->addWidget(mVideoWidget);
  layout->addLayout(controls);
  layout->addWidget(mErrorLabel);
  setLayout(layout);

  ConnectPlayback(mMediaPlayer, this);
}

void VideoPlayer::openFile() {
  mErrorLabel->setText(QString());
  QString path;
  if (ChooseOpenFileIn(tr("Open Movie"), QDir::homePath(), QString(), path)) setSource(path);
}

void VideoPlayer::setSource(const QString& path) {
  mErrorLabel->setText(QString());
  mPlayButton->setEnabled(true);
  mMediaPlayer->setSource(path);
}

void VideoPlayer::play() { mMediaPlayer->togglePlay(); }

void VideoPlayer::mediaStateChanged(TMoviePlayback::PlaybackState state) {
  mPlayButton->setIcon(style()->standardIcon(state == TMoviePlayback::PlayingState ? QStyle::SP_MediaPause
                                                                                    : QStyle::SP_MediaPlay));
}

void VideoPlayer::positionChanged(qint64 position) { mPositionSlider->setValue(static_cast<int>(position)); }

void VideoPlayer::durationChanged(qint64 duration) { mPositionSlider->setRange(0, static_cast<int>(duration)); }

void VideoPlayer::setPosition(qint64 position) { mMediaPlayer->setPosition(position); }

void VideoPlayer::handleError() {
  mPlayButton->setEnabled(false);
  mErrorLabel->setText("Error: " + mMediaPlayer->errorString());
}
