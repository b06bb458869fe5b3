// Reads .ac scene text: the header, materials, and the object tree, walked with an explicit
// stack of open objects so that no nesting depth recurses.
//
// A large file is read in two steps at once. An outline pass walks the file as the serial reader
// does, but passes over each object's lines, reading only where they end; meanwhile the objects'
// lines, where nearly all the numbers are, are read on other threads, each object by itself, in
// runs handed over as the outline finds them. Their warnings and errors are put back in file
// order afterwards, so that the result is the one the serial reader gives, for every thread
// count.
#include "headless/ac/ac_reader.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#if KORVANI_READ_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "headless/ac/ac_material.h"
#include "headless/ac/ac_object_body.h"
#include "headless/ac/ac_scanner.h"
#include "headless/parallel/worker_pool.h"

namespace ac {
namespace {

// Deeper trees are refused: each level costs the reader and every later step memory, and no
// real model nests anywhere near this.
constexpr size_t kMaxNestingDepth = 10000;

// An object whose children are still being read.
struct OpenObject {
    uint32_t index;
    uint32_t declared;
    uint32_t seen;
};

// An object whose lines another thread reads: where they are, where the outline found them to
// end, and how many warnings the outline had said before them; then what reading them gave.
struct Body {
    uint32_t object = 0;
    int lines_before = 0;  // the line of the object's OBJECT line
    size_t begin = 0;
    bool end_known = false;  // false: the outline stopped inside these lines
    size_t end = 0;
    uint32_t kids = 0;
    size_t outline_warnings_before = 0;
    Object *target = nullptr;  // set when its run is handed over

    size_t read_end = 0;
    uint32_t read_kids = 0;
    WarningLog warnings;
    std::unique_ptr<text::Message> error;
    // Out of memory, thrown again to the caller as the serial reader would.
    std::exception_ptr failure;
};

std::string_view skip_utf8_bom(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

// Runs of bodies handed from the outline to the threads that read them, and a count of those
// still being read, so that the outline can wait for them before it moves objects.
class RunQueue {
public:
    void push(std::vector<Body *> run) {
        const Lock lock(mutex_);
        runs_.push_back(std::move(run));
        ++unfinished_;
        notify(ready_);
    }
    void close() {
        const Lock lock(mutex_);
        closed_ = true;
        notify(ready_, true);
    }
    // The next run; false when there is none and, if `wait`, once the queue is closed.
    bool pop(std::vector<Body *> &run, bool wait) {
        Lock lock(mutex_);
#if KORVANI_READ_THREADS
        ready_.wait(lock, [&] { return !runs_.empty() || closed_ || !wait; });
#else
        (void)wait;
#endif
        if (runs_.empty()) return false;
        run = std::move(runs_.front());
        runs_.pop_front();
        return true;
    }
    void finished() {
        const Lock lock(mutex_);
        --unfinished_;
        notify(idle_, true);
    }
    // Waits until every run handed over has been read.
    void wait_until_idle() {
        Lock lock(mutex_);
#if KORVANI_READ_THREADS
        idle_.wait(lock, [&] { return unfinished_ == 0; });
#endif
    }

private:
#if KORVANI_READ_THREADS
    using Lock = std::unique_lock<std::mutex>;
    static void notify(std::condition_variable &c, bool all = false) {
        all ? c.notify_all() : c.notify_one();
    }
    std::mutex mutex_;
    std::condition_variable ready_, idle_;
#else
    // No other thread: the calling one reads every run.
    struct Lock {
        explicit Lock(int) {}
    };
    static void notify(int, bool = false) {}
    int mutex_ = 0, ready_ = 0, idle_ = 0;
#endif
    std::deque<std::vector<Body *>> runs_;
    size_t unfinished_ = 0;
    bool closed_ = false;
};

class Parser {
public:
    Parser(std::string_view text, bool strict, bool outline)
        : text_(skip_utf8_bom(text)), scan_(text_, strict), strict_(strict), outline_(outline) {}

    ReadResult run() {
        ReadResult result;
        try {
            read_file();
            result.ok = true;
            result.scene = std::move(scene_);
        } catch (ParseError &error) {
            result.error = {error.line, std::move(error.text)};
        }
        result.warnings = scan_.take_warnings();
        return result;
    }

    // The outline, with the objects' lines read on up to `threads` threads in runs of about
    // run_bytes as it goes; nothing when a body ended elsewhere than the outline found, which
    // the serial reader is then left to say.
    std::optional<ReadResult> run_outlined(unsigned threads, size_t run_bytes) {
        run_bytes_ = run_bytes;
        std::optional<ParseError> outline_error;
        std::exception_ptr failure;
        {
            Helpers helpers(*this, threads - 1);
            try {
                read_file();
            } catch (ParseError &error) {
                outline_error = std::move(error);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                hand_over_run();
                queue_.close();
                read_runs(true);  // with the helpers, until every run is taken
            }
        }  // the helpers are joined here, whatever happened
        if (failure) std::rethrow_exception(failure);
        return merge(std::move(outline_error));
    }

private:
    // Threads that read runs until the queue closes; joined when this goes.
    struct Helpers {
        Helpers(Parser &owner, unsigned count) : parser(owner) {
#if KORVANI_READ_THREADS
            try {
                threads.reserve(count);
                Parser *const reader = &owner;
                for (unsigned i = 0; i < count; ++i) {
                    threads.emplace_back([reader] { reader->read_runs(true); });
                }
            } catch (...) {
                // Fewer threads, or none: the calling thread reads what they do not.
            }
#else
            (void)count;
#endif
        }
        ~Helpers() {
            parser.queue_.close();
#if KORVANI_READ_THREADS
            for (std::thread &thread : threads) thread.join();
#endif
        }
        Parser &parser;
#if KORVANI_READ_THREADS
        std::vector<std::thread> threads;
#endif
    };

    void read_file() {
        read_header();
        read_objects();
        if (scene_.objects.empty()) scan_.fail("no OBJECT in the file");
    }

    void read_header() {
        if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF") ||
            (text_.size() >= 2 && (text_[0] == '\0' || text_[1] == '\0'))) {
            Scanner::fail_at(1, "UTF-16 text is not supported: save the file as UTF-8 or ASCII");
        }
        std::string_view line;
        if (!scan_.next_line(line) || !line.starts_with("AC3D")) {
            Scanner::fail_at(1, "not an AC3D file: the first line must start with 'AC3D'");
        }
        if (line.size() < 5 || !text::is_letter(line[4])) {
            scan_.fail("expected a version letter after 'AC3D', like 'AC3Db'");
        }
        const std::string_view rest = text::trim(line.substr(5));
        if (!rest.empty()) scan_.warn("text " + quote(rest) + " after the header skipped");
    }

    // Top-level lines, and each open object's children, until the input ends (or, in an
    // outline, until an object's lines end where the outline cannot tell).
    void read_objects() {
        std::string_view line;
        while (!outline_stopped_) {
            if (!open_.empty()) {
                OpenObject &open = open_.back();
                if (open.seen == open.declared) {
                    open_.pop_back();
                    continue;
                }
                const auto child = [&] {
                    return "child " + std::to_string(open.seen + 1) + " of " +
                           std::to_string(open.declared) + " of the object on line " +
                           std::to_string(scene_.objects[open.index].line);
                };
                if (!scan_.next_content(line)) {
                    if (scan_.strict()) scan_.fail("file ends before " + child());
                    keep_objects_without_missing_children();
                    return;
                }
                Fields fields(line);
                const std::string_view keyword = fields.next();
                if (keyword != "OBJECT") {
                    scan_.fail("expected 'OBJECT' for " + child() + found(keyword));
                }
                ++open.seen;
                read_object(fields, static_cast<int32_t>(open.index));  // may grow open_
                continue;
            }
            if (!scan_.next_content(line)) return;
            Fields fields(line);
            const std::string_view keyword = fields.next();
            if (keyword == "OBJECT") {
                read_object(fields, -1);
            } else if (keyword == "MATERIAL") {
                scene_.materials.push_back(read_material(scan_, fields));
            } else {
                scan_.warn("unknown line " + quote(text::trim(line)) + " skipped");
            }
        }
    }

    // The file ended between objects, with children still declared: some tools' files end so.
    // Every object read is complete, so each is kept, and each object short of children says so.
    void keep_objects_without_missing_children() {
        for (const OpenObject &open : open_) {  // outermost first: in file order
            if (open.seen == open.declared) continue;
            scan_.warn_at(
                scene_.objects[open.index].line,
                "file ends before child " + std::to_string(open.seen + 1) + " of " +
                    std::to_string(open.declared) + " of this object: read " +
                    (open.seen == 0 ? std::string("without children")
                                    : "with " + text::counted(open.seen, "child", "children")));
        }
        open_.clear();
    }

    // From the rest of an OBJECT line to the object's `kids` line; opens it if it has children.
    void read_object(Fields &fields, int32_t parent) {
        const std::string_view type = fields.next();
        ObjectKind kind;
        if (type == "world") {
            kind = ObjectKind::world;
        } else if (type == "group") {
            kind = ObjectKind::group;
        } else if (type == "poly") {
            kind = ObjectKind::poly;
        } else if (type == "light") {
            kind = ObjectKind::light;
        } else if (type.empty()) {
            scan_.fail("expected an object type after 'OBJECT'");
        } else {
            scan_.fail("unknown object type " + quote(type) +
                       ": expected world, group, poly or light");
        }
        scan_.end_line(fields, "OBJECT");
        if (open_.size() >= kMaxNestingDepth) {  // every open object is an ancestor of this one
            scan_.fail("objects nest more than " + std::to_string(kMaxNestingDepth) +
                       " levels deep");
        }
        if (outline_ && scene_.objects.size() == scene_.objects.capacity()) {
            // Growing moves the objects, so none may be being read meanwhile.
            read_runs(false);
            queue_.wait_until_idle();
        }
        const auto index = static_cast<uint32_t>(scene_.objects.size());
        Object &object = scene_.objects.emplace_back();
        object.kind = kind;
        object.line = scan_.line();
        object.parent = parent;
        if (parent >= 0) scene_.objects[parent].children.push_back(index);
        const uint32_t kids = outline_ ? outline_body(index) : read_object_body(scan_, object);
        if (kids > 0) open_.push_back({index, kids, 0});
    }

    uint32_t outline_body(uint32_t index) {
        Body &body = bodies_.emplace_back();
        body.object = index;
        body.lines_before = scan_.line();
        body.begin = scan_.position();
        body.outline_warnings_before = scan_.warnings().count();
        run_.push_back(&body);
        uint32_t kids = 0;
        if (!skip_object_body(scan_, kids)) {
            outline_stopped_ = true;  // reading this body fails, and that is the error
            return 0;
        }
        body.end_known = true;
        body.end = scan_.position();
        body.kids = kids;
        run_bytes_seen_ += body.end - body.begin;
        if (run_bytes_seen_ >= run_bytes_) hand_over_run();
        return kids;
    }

    void hand_over_run() {
        if (run_.empty()) return;
        for (Body *body : run_) body->target = &scene_.objects[body->object];
        queue_.push(std::exchange(run_, {}));
        run_bytes_seen_ = 0;
    }

    // Reads runs from the queue: until it is closed and empty, or if not `wait` until it is
    // empty.
    void read_runs(bool wait) {
        std::vector<Body *> run;
        while (queue_.pop(run, wait)) {
            for (Body *body : run) read_body(*body);
            queue_.finished();
        }
    }

    void read_body(Body &body) {
        try {
            Scanner scanner(text_.substr(body.begin), body.lines_before, strict_);
            try {
                body.read_kids = read_object_body(scanner, *body.target);
                body.read_end = body.begin + scanner.position();
            } catch (ParseError &error) {
                body.error = std::make_unique<text::Message>(
                    text::Message{error.line, std::move(error.text)});
            }
            body.warnings = scanner.take_log();
        } catch (...) {
            body.failure = std::current_exception();
        }
    }

    // The outline's warnings with each body's in between, up to the first error in file order.
    std::optional<ReadResult> merge(std::optional<ParseError> outline_error) {
        const WarningLog &outline = scan_.warnings();
        ReadResult result;
        text::Warnings warnings;
        Said said;
        size_t outline_replayed = 0;
        for (Body &body : bodies_) {
            outline.replay(warnings, outline_replayed, body.outline_warnings_before, said);
            outline_replayed = body.outline_warnings_before;
            if (body.failure) std::rethrow_exception(body.failure);
            body.warnings.replay(warnings, 0, body.warnings.count(), said);
            if (body.error) {
                result.error = std::move(*body.error);
                result.warnings = warnings.take();
                return result;
            }
            if (!body.end_known || body.read_end != body.end || body.read_kids != body.kids) {
                assert(!"an object's lines ended elsewhere than the outline found");
                return std::nullopt;
            }
        }
        outline.replay(warnings, outline_replayed, outline.count(), said);
        result.warnings = warnings.take();
        if (outline_error) {
            result.error = {outline_error->line, std::move(outline_error->text)};
        } else {
            result.ok = true;
            result.scene = std::move(scene_);
        }
        return result;
    }

    std::string_view text_;
    Scanner scan_;
    bool strict_;
    bool outline_;
    bool outline_stopped_ = false;
    Scene scene_;
    std::vector<OpenObject> open_;
    std::deque<Body> bodies_;  // where they stay while the threads read them
    std::vector<Body *> run_;  // bodies not handed over yet
    size_t run_bytes_seen_ = 0;
    size_t run_bytes_ = 0;
    RunQueue queue_;
};

unsigned threads_to_use(unsigned asked) {
#if KORVANI_READ_THREADS
    return resolve_threads(asked);
#else
    (void)asked;
    return 1;
#endif
}

}  // namespace

ReadResult read_ac(std::string_view text, const ReadOptions &options) {
    const unsigned threads = threads_to_use(options.threads);
    const size_t run_bytes = std::max<size_t>(options.run_bytes, 1);
    if (threads > 1 && text.size() / 2 >= run_bytes) {
        if (std::optional<ReadResult> result =
                Parser(text, options.strict, true).run_outlined(threads, run_bytes)) {
            return std::move(*result);
        }
    }
    return Parser(text, options.strict, false).run();
}

}  // namespace ac
