#include "platform/qt/sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <QTimer>
#include <QtEndian>
#include <optional>

#include "platform/errors.h"
#include "platform/qt/drive_c.h"
#include "platform/qt/files.h"

namespace kiosk {

namespace {

struct Wave {
  QAudioFormat format;
  QByteArray samples;
};

quint16 u16(const QByteArray& bytes, qsizetype pos) {
  return qFromLittleEndian<quint16>(bytes.constData() + pos);
}

quint32 u32(const QByteArray& bytes, qsizetype pos) {
  return qFromLittleEndian<quint32>(bytes.constData() + pos);
}

// The sample format of a "fmt " chunk: integer PCM of 8, 16 or 32 bits or
// 32-bit float, plain or in the extensible form.
QAudioFormat::SampleFormat sample_format(const QByteArray& bytes, qsizetype fmt, quint32 length) {
  quint16 tag = u16(bytes, fmt);
  if (tag == 0xFFFE && length >= 40) tag = u16(bytes, fmt + 24);  // the sub-format's tag
  const quint16 bits = u16(bytes, fmt + 14);
  if (tag == 1 && bits == 8) return QAudioFormat::UInt8;
  if (tag == 1 && bits == 16) return QAudioFormat::Int16;
  if (tag == 1 && bits == 32) return QAudioFormat::Int32;
  if (tag == 3 && bits == 32) return QAudioFormat::Float;
  return QAudioFormat::Unknown;
}

// A complete RIFF WAVE file with its format chunk before its data; a file that
// ends early is not played at all.
std::optional<Wave> parse_wave(const QByteArray& bytes) {
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return {};
  Wave wave;
  for (qsizetype pos = 12; pos + 8 <= bytes.size();) {
    const QByteArray id = bytes.mid(pos, 4);
    const quint32 length = u32(bytes, pos + 4);
    const qsizetype body = pos + 8;
    if (length > quint64(bytes.size() - body)) return {};
    if (id == "fmt " && length >= 16) {
      wave.format.setSampleFormat(sample_format(bytes, body, length));
      wave.format.setChannelCount(u16(bytes, body + 2));
      wave.format.setSampleRate(int(u32(bytes, body + 4)));
    }
    if (id == "data") {
      if (!wave.format.isValid()) return {};
      wave.samples = bytes.mid(body, length);
      return wave;
    }
    pos = body + length + (length & 1);
  }
  return {};
}

}  // namespace

QtSound::QtSound(std::string drive_c) : drive_c_(std::move(drive_c)) {}

void QtSound::play(const std::string& wav_path) {
  const std::string path = local_path(wav_path, drive_c_);
  if (path.empty()) return;
  // Read as the data files are: a FIFO or a device named like a sound file
  // fails at once instead of holding up the event loop.
  std::string bytes;
  try {
    bytes = QtFiles().read_whole(path);
  } catch (const PlatformError&) {
    return;
  }
  const std::optional<Wave> wave = parse_wave(QByteArray::fromStdString(bytes));
  if (!wave) return;

  // No sound server: no device at all.
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || !device.isFormatSupported(wave->format)) return;

  auto* sink = new QAudioSink(device, wave->format, &players_);
  auto* source = new QBuffer(sink);
  source->setData(wave->samples);
  source->open(QIODevice::ReadOnly);
  QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
    if (sink->error() != QAudio::NoError) {
      sink->deleteLater();
    } else if (state == QAudio::IdleState) {
      // Idle: the whole sound has been handed over, but the stream still
      // holds up to one buffer of it, which ending the stream would drop.
      const qint64 held_ms = sink->format().durationForBytes(sink->bufferSize()) / 1000;
      QTimer::singleShot(held_ms + 500, sink, &QObject::deleteLater);
    }
  });
  sink->start(source);
  if (sink->error() != QAudio::NoError) delete sink;
}

}  // namespace kiosk
