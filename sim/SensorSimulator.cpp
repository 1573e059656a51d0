/*
 * Simulates one or more sensors behind a serial CAN adapter, or directly on a bus, on a
 * microsecond clock supplied by the caller. Bytes from the tool are cut into lines, timed by the
 * simulated serial line and queued; advance() replays them in time order together with each node's
 * measurement cycles. The adapter turns lines into replies and bus frames, every frame is offered
 * to each node, and answers and cycle frames go back onto the line. Each public call first
 * advances to its own time, and nextDueUs tells the caller when something next happens.
 */
#include "SensorSimulator.h"

#include "SlcanCodec.h"

#include <algorithm>

namespace {
// Distinct streams for the scene and the garbage, so that garbage does not change the scene.
constexpr quint32 kGarbageSeedSalt = 0x9E3779B9u;
}

SensorSimulator::SensorSimulator(const SimConfig& config, qint64 startUs)
    : config_(config)
    , adapter_(config.replies)
    , garbage_(config.seed ^ kGarbageSeedSalt)
    , line_(config.bus.isEmpty() ? config.baud : 0) // the bus carries frames as fast as they come
{
    for (int k = 0; k < config.addresses.size(); ++k) {
        nodes_.push_back(std::make_unique<SimNode>(config, k, startUs, &report_));
        // Keeps the first non-empty state error, in the order of config.addresses; later nodes do
        // not overwrite it.
        if (stateError_.isEmpty())
            stateError_ = nodes_.back()->stateError();
    }
}

SensorSimulator::Stats SensorSimulator::stats() const
{
    Stats stats = stats_;
    // Violations, refused images and the assembler's dropped lines are gathered at call time, so
    // linesDropped is the sum of lines lost in the pending queue and lines lost by the assembler.
    stats.violations = report_.violationCount();
    for (const auto& node : nodes_)
        stats.imagesRefused += node->imagesRefused();
    stats.linesDropped += assembler_.droppedLines();
    return stats;
}

void SensorSimulator::receive(const QByteArray& bytes, qint64 nowUs)
{
    advance(nowUs);
    // Cut at terminators, so that each line gets the arrival time of its own last byte.
    int begin = 0;
    while (begin < bytes.size()) {
        int end = begin;
        // The scan stops at a terminator or at the last byte, so each piece ends with its
        // terminator or is the unterminated tail: "t1\rab" gives a piece of 3 bytes, then one of
        // 2.
        while (end < bytes.size() - 1 && !SlcanCodec::isTerminator(bytes.at(end)))
            ++end;
        const QByteArray piece = QByteArray::fromRawData(bytes.constData() + begin, end + 1 - begin);
        // Each piece is timed from its own length, so a later line in the same write arrives
        // later.
        const qint64 arrivedUs = line_.receive(piece.size(), nowUs);
        const int droppedBefore = assembler_.droppedLines();
        assembler_.feed(piece, [this, arrivedUs](SlcanLine text) { queueLine(arrivedUs, text); });
        // A change in the assembler's count means a line was lost while this piece was fed; an
        // empty line is queued in its place, and handleLine answers it with the adapter's overflow
        // reply.
        if (assembler_.droppedLines() != droppedBefore)
            queueLine(arrivedUs, SlcanLine());
        begin = end + 1;
    }
}

void SensorSimulator::queueLine(qint64 atUs, SlcanLine bytes)
{
    // A host that writes faster than the line carries loses lines, as with a real adapter.
    if (int(pendingLines_.size()) >= kMaxPendingLines) {
        ++stats_.linesDropped;
        return;
    }
    pendingLines_.push_back({ atUs, bytes.toByteArray() });
}

QByteArray SensorSimulator::takeOutput(qint64 nowUs)
{
    return take(nowUs, nullptr);
}

void SensorSimulator::receiveFrame(const CanPacket& frame, qint64 nowUs)
{
    advance(nowUs);
    handleFrame(frame, nowUs);
}

QVector<CanPacket> SensorSimulator::takeFrames(qint64 nowUs)
{
    QVector<CanPacket> frames;
    take(nowUs, &frames);
    return frames;
}

QByteArray SensorSimulator::take(qint64 nowUs, QVector<CanPacket>* frames)
{
    advance(nowUs);
    // Frames whose transmission is done by nowUs go to the observer marked as going to the tool
    // (false) and, when a vector is given, are collected into it; the bytes are returned for the
    // serial path.
    return line_.take(nowUs, [this, frames](qint64 doneUs, const CanPacket& frame) {
        ++stats_.framesToTool;
        if (frameObserver_)
            frameObserver_(doneUs, false, frame);
        if (frames)
            frames->append(frame);
    });
}

qint64 SensorSimulator::nextDueUs() const
{
    // The earliest of three times: the next release on the line, the first pending line and the
    // next node cycle.
    qint64 due = line_.nextReleaseUs();
    if (!pendingLines_.empty())
        due = std::min(due, pendingLines_.front().atUs);
    if (const SimNode* node = nextCycleNode())
        due = std::min(due, node->nextCycleUs());
    return due;
}

void SensorSimulator::advance(qint64 nowUs)
{
    for (;;) {
        SimNode* node = nextCycleNode();
        const bool lineDue = !pendingLines_.empty() && pendingLines_.front().atUs <= nowUs;
        const bool cycleDue = node && node->nextCycleUs() <= nowUs;
        // Lines and cycles are handled strictly in time order up to nowUs; at equal times the line
        // goes first, so a line at 100 us is handled before a cycle due at 100 us.
        if (lineDue && (!cycleDue || pendingLines_.front().atUs <= node->nextCycleUs())) {
            const Line line = pendingLines_.front();
            pendingLines_.pop_front();
            handleLine(line);
        } else if (cycleDue) {
            runCycle(node);
        } else {
            return;
        }
    }
}

void SensorSimulator::handleLine(const Line& line)
{
    if (line.bytes.isEmpty()) {
        line_.send(line.atUs, adapter_.overflowReply());
        return;
    }
    const SimAdapter::Outcome outcome = adapter_.handleLine(line.bytes);
    line_.send(line.atUs, outcome.reply);
    // Only lines that the adapter passes to the bus reach the nodes, stamped with the time the
    // line arrived.
    if (outcome.toBus)
        handleFrame(outcome.frame, line.atUs);
}

void SensorSimulator::handleFrame(const CanPacket& frame, qint64 atUs)
{
    ++stats_.framesFromTool;
    if (frameObserver_)
        frameObserver_(atUs, true, frame);
    for (size_t k = 0; k < nodes_.size(); ++k) {
        // Every node is offered the frame, so several may answer the same request; their answers
        // are handled in node order.
        if (const std::optional<SimNode::Answer> taken = nodes_[k]->takeRequest(frame, atUs))
            answer(int(k), *taken);
    }
}

void SensorSimulator::answer(int sensor, const SimNode::Answer& answer)
{
    // An accepted image is counted and handed to the sink even when the node sends no answer
    // frame.
    if (answer.imageAccepted) {
        ++stats_.imagesProgrammed;
        if (imageSink_)
            imageSink_(sensor, nodes_.at(size_t(sensor))->programmedImage());
    }
    if (!answer.answered)
        return;
    // A garbage burst goes out only while the adapter channel is open, at the same time as the
    // answer frame and ahead of it.
    if (answer.garbageBurst && adapter_.channelOpen())
        line_.send(answer.readyUs, garbage_.burst(kGarbageBurstPieces));
    queueFrame(answer.frame, answer.readyUs);
}

SimNode* SensorSimulator::nextCycleNode() const
{
    SimNode* first = nullptr;
    for (const auto& node : nodes_) {
        // Nodes at kNever are ignored; at equal times the first in node order wins, because only a
        // strictly earlier time replaces it.
        if (node->nextCycleUs() != SimSerialLine::kNever && (!first || node->nextCycleUs() < first->nextCycleUs()))
            first = node.get();
    }
    return first;
}

void SensorSimulator::runCycle(SimNode* node)
{
    const qint64 atUs = node->nextCycleUs();
    // A node that is not measuring, or a tool that is not listening, skips the cycle without
    // adding to cyclesSkipped; only skips caused by backlog are counted.
    if (!node->measuring() || !toolListens()) {
        node->skipCycle();
        return;
    }
    // Like a real adapter's buffer, the line cannot hold more than it carries: drop whole cycles.
    if (line_.backlogUs(atUs) > kMaxBacklogUs) {
        ++stats_.cyclesSkipped;
        node->skipCycle();
        return;
    }
    // All frames of one cycle are queued with the same ready time.
    for (const CanPacket& frame : node->runCycle())
        queueFrame(frame, atUs);
}

void SensorSimulator::queueFrame(const CanPacket& frame, qint64 readyUs)
{
    if (!toolListens())
        return; // the adapter hands bus frames on only while its channel is open
    // With garbage enabled, a garbage piece precedes the frame whenever the generator reports it
    // due; only the frame's own send passes the frame itself, garbage and replies go out as bytes
    // alone.
    if (config_.garbage && garbage_.due())
        line_.send(readyUs, garbage_.next());
    line_.send(readyUs, SlcanCodec::buildFrame(frame.id, frame.dlc, frame.data), &frame);
}
