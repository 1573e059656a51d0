/*
 * Flashes each address of the command on one port in turn without ever waiting. start() creates
 * the session and calls next(), which resets the per-sensor state and either opens the port or
 * goes straight to update(). The session's continuations end in updated() or notUpdated(), and
 * both lead back to next() until the last address is done, the session is closed and finished is
 * emitted. Per-sensor core signals are tied to scope_, so resetting it cuts them before the next
 * sensor. Once interrupted or stalled, the remaining addresses are reported as not started without
 * touching the core.
 */
#include "PortFlasher.h"

#include "CliSession.h"
#include "ConsoleStream.h"
#include "OrvelCodec.h"
#include "OrvelProtocol.h"
#include "SensorClient.h"
#include "ToolVersion.h"

#include <QJsonArray>

PortFlasher::PortFlasher(const CliCommand& command, const QString& port, ConsoleStream* err,
    std::function<void(const QString& line)> logLine, QObject* parent)
    : QObject(parent)
    , command_(command)
    , port_(port)
    , log_(err)
{
    log_.setWholeLines(QString(), std::move(logLine));
}

PortFlasher::~PortFlasher() = default;

void PortFlasher::start()
{
    session_ = std::make_unique<CliSession>(&log_, command_.canBitrate);
    // The first address is only a starting value; next() sets the address for every sensor before
    // it is flashed.
    session_->start(command_.addresses.first());
    if (!command_.programmingKey.isEmpty())
        session_->setProgrammingKey(command_.programmingKey);
    next();
}

void PortFlasher::interrupt()
{
    interrupted_ = true;
    if (session_)
        session_->interrupt();
}

void PortFlasher::next()
{
    // index_ starts at -1, so the first call moves to address 0.
    ++index_;
    if (index_ == command_.addresses.size()) {
        // finished is emitted whether or not the core stopped in time.
        session_->closeThen([this](bool) { emit finished(); });
        return;
    }
    // The previous sensor's unfinished log lines are written before the prefix changes, so they
    // still carry its port and address.
    log_.finish();
    log_.setPrefix(QStringLiteral("%1 address %2: ").arg(port_).arg(address()));
    report_ = UpdateReport();
    firmwareBefore_.reset();
    elapsed_.start();
    // notUpdated() with begun false calls next() directly, so all remaining addresses are reported
    // one after another without opening the port.
    if (interrupted_ || stalled_) {
        notUpdated(interrupted_ ? QStringLiteral("not started: interrupted")
                                : QStringLiteral("not started: the protocol client stopped responding"),
            false);
        return;
    }
    session_->setAddress(address());
    showStage(-1);
    // The port stays open from the sensor before; it is opened again only when the core or the
    // session closed it.
    if (session_->isConnected()) {
        update();
        return;
    }
    session_->openThen(port_, [this](bool opened, const QString& error) {
        if (!opened)
            notUpdated(QStringLiteral("cannot open the port %1: %2").arg(port_, error), true);
        else if (interrupted_)
            notUpdated(QStringLiteral("not started: interrupted"), true);
        else
            update();
    });
}

void PortFlasher::showStage(int percent)
{
    emit progressed(QStringLiteral("address %1  %2").arg(address()).arg(report_.stageName()), percent);
}

void PortFlasher::update()
{
    // The connections below use this new object as their context, so scope_.reset() in updated()
    // disconnects them all at once.
    scope_ = std::make_unique<QObject>();
    SensorClient* core = session_->core();
    const int asked = address();
    connect(
        core, &SensorClient::updateStageChanged, scope_.get(),
        [this](UpdateStage stage) {
            report_.enterStage(stage);
            showStage(-1);
        },
        Qt::QueuedConnection);
    connect(
        core, &SensorClient::updateProgress, scope_.get(),
        [this](int percent) {
            report_.setProgress(percent);
            showStage(percent);
        },
        Qt::QueuedConnection);
    // The update reads the revision first: that answer is the firmware before.
    connect(
        core, &SensorClient::frameReceived, scope_.get(),
        [this, asked](const CanPacket& frame) {
            // Only the first revision answer from the address asked for counts; frames from other
            // sensors on the bus are ignored.
            if (firmwareBefore_ || OrvelProtocol::addressOf(frame.id) != asked)
                return;
            const OrvelCodec::Decoded answer = OrvelCodec::decode(frame);
            if (const auto* revision = std::get_if<OrvelCodec::RevisionAnswer>(&answer))
                firmwareBefore_ = OrvelCodec::firmwareName(*revision);
        },
        Qt::QueuedConnection);
    session_->updateThen(command_.image, [this](const std::optional<UpdateResult>& result) { updated(result); });
}

void PortFlasher::updated(const std::optional<UpdateResult>& result)
{
    scope_.reset();
    UpdateReport::Verdict verdict = report_.verdict(result);
    // For a lost link, the link's own error text is appended to the verdict.
    if (result && result->failure == UpdateResult::Failure::LinkLost && !session_->linkError().isEmpty())
        verdict.error += QStringLiteral(" (%1)").arg(session_->linkError());
    // No result means the core stalled; every later address is then reported as not started.
    stalled_ = !result;
    FlashOutcome outcome = outcomeHere();
    outcome.updated = verdict.exitCode == 0;
    outcome.text = outcome.updated ? QStringLiteral("updated") : verdict.error;
    if (result) {
        for (const UpdateResult::BlockRestarts& block : result->restarts)
            outcome.restarts += block.count;
    }
    // The verdict's JSON fields are added on top of the port, address, image and version fields
    // set by outcomeHere().
    for (auto it = verdict.json.begin(); it != verdict.json.end(); ++it)
        outcome.json.insert(it.key(), it.value());
    outcome.json.insert(QStringLiteral("ok"), outcome.updated);
    if (!outcome.updated)
        outcome.json.insert(QStringLiteral("error"), verdict.error);
    finishSensor(outcome);
}

void PortFlasher::notUpdated(const QString& reason, bool begun)
{
    FlashOutcome outcome = outcomeHere();
    outcome.text = reason;
    outcome.json.insert(QStringLiteral("ok"), false);
    outcome.json.insert(QStringLiteral("stage"), report_.stageName());
    outcome.json.insert(QStringLiteral("interrupted"), interrupted_);
    outcome.json.insert(QStringLiteral("error"), reason);
    if (begun) {
        finishSensor(outcome);
        return;
    }
    // Nothing began, so the duration stays -1 and no duration_s is written.
    emit sensorDone(outcome);
    next();
}

void PortFlasher::finishSensor(FlashOutcome outcome)
{
    log_.finish();
    // The time counts from next(), so it includes opening the port as well as the update.
    outcome.durationMs = elapsed_.elapsed();
    outcome.json.insert(QStringLiteral("duration_s"), double(outcome.durationMs) / 1000.0);
    emit sensorDone(outcome);
    next();
}

FlashOutcome PortFlasher::outcomeHere() const
{
    FlashOutcome outcome;
    outcome.port = port_;
    outcome.address = address();
    outcome.firmwareBefore = firmwareBefore_;
    outcome.json.insert(QStringLiteral("port"), port_);
    outcome.json.insert(QStringLiteral("address"), address());
    outcome.json.insert(QStringLiteral("image"), command_.image);
    outcome.json.insert(QStringLiteral("tool_version"), ToolVersion::text());
    if (firmwareBefore_)
        outcome.json.insert(QStringLiteral("firmware_before"), *firmwareBefore_);
    return outcome;
}
