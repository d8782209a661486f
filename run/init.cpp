// The start of a run: the work directory made with its plan, id and folders, taken up when its
// plan is this run's, and refused, untouched, when it holds anything that is not the run's.
#include "run/init.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/last_digit_count.hpp"
#include "common/line_forms.hpp"
#include "run/layout.hpp"
#include "run/plan_file.hpp"
#include "run/work_directory.hpp"

namespace {

// The readying of one work directory, open, for the run that request describes.
class Init {
  public:
    Init(const InitRequest& request, WorkDirectory& directory, const MessageSink& tell)
        : request_(request), directory_(directory), tell_(tell) {}

    // Every check comes before the first write, so a refusal finds nothing changed. The lock comes
    // first, then the plan is read, the entries are judged, and only then does make_new or
    // complete write.
    int run();

  private:
    // Hands back the status it is given, so that a caller can tell and return in one statement.
    int say(const std::string& message, int status) const {
        tell_(message);
        return status;
    }
    // The message continues a sentence that starts with the directory's name. Its promise holds
    // only while callers refuse before make_new or complete has written anything.
    int refuse(const std::string& message) const {
        return say("'" + request_.directory + "' " + message + "; it is left as it is", init_refused);
    }
    // Whether every entry is one of the run's own, of its kind; refuses the directory otherwise.
    int check_entries(const std::vector<FolderEntry>& entries);
    int check_shards();
    int make_new();
    // Makes what a work directory holds besides its plan, where it is missing.
    int complete();

    // References only: the request, the directory and the sink must outlive this object, which
    // init_work_directory makes as a temporary for one call.
    const InitRequest& request_;
    WorkDirectory& directory_;
    const MessageSink& tell_;
};

// What kind of entry each of the run's own names is.
std::optional<FolderEntry::Kind> own_kind(const std::string& name) {
    for (const char* file : {layout::plan, layout::id, layout::record, layout::joblog, layout::jobs})
        if (name == file) return FolderEntry::Kind::file;
    for (const char* folder : {layout::shards, layout::arrays, layout::logs})
        if (name == folder) return FolderEntry::Kind::folder;
    // A writer broken off may leave a temporary behind, so one counts as the run's own and does
    // not bar the directory.
    if (is_temporary_name(name)) return FolderEntry::Kind::file;
    return std::nullopt;
}

// An empty text is refused too, so that "41." and ".3" are no shard names.
bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "41.3": the name of a shard in shards/.
bool is_shard_name(std::string_view name) {
    // Cut at the first dot: "41.3" gives "41" and "3", while "41.3.1" fails because its second
    // part, "3.1", holds a dot.
    const std::size_t dot = name.find('.');
    return dot != std::string_view::npos && all_digits(name.substr(0, dot)) &&
           all_digits(name.substr(dot + 1));
}

std::string new_id() {
    std::random_device random;
    // Two numbers of 8 hexadecimal digits each, and the closing null. The padding with zeros keeps
    // the id at the 16 digits that layout::is_id_text asks for.
    char id[17];
    std::snprintf(id, sizeof id, "%08x%08x", random(), random());
    return id;
}

int Init::check_entries(const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
        // Asked before own_kind, which does not know these names and would have them refused
        // without the advice on how to go on.
        if (layout::is_older_versions(entry.name))
            return refuse("was made by an older version of these tools (it holds '" + entry.name +
                          "'): finish it with that version, or write what it holds with '" +
                          request_.merge_command + " DIR FILE' and search the rest in a new directory");
        const std::optional<FolderEntry::Kind> kind = own_kind(entry.name);
        if (!kind) return refuse("holds '" + entry.name + "', which is not the run's");
        // The name is right but the kind is wrong. Unless the entry is a link or special file, it
        // is the opposite of the kind wanted: a folder where a file belongs, or a file where a
        // folder does.
        if (entry.kind != *kind)
            return refuse("holds '" + entry.name + "' as " +
                          (entry.kind == FolderEntry::Kind::other ? "a link or a special file"
                           : *kind == FolderEntry::Kind::file     ? "a folder"
                                                                  : "a file") +
                          ", which is not the run's");
    }
    return init_ready;
}

int Init::check_shards() {
    bool missing = false;
    const std::optional<std::vector<FolderEntry>> entries = directory_.list(layout::shards, missing);
    // A missing folder is no fault, since complete makes it afterwards; a run may have been broken
    // off between its plan and its folders.
    if (!entries) return missing ? init_ready : say(directory_.problem(), init_failed);
    for (const FolderEntry& entry : *entries)
        if (!is_shard_name(entry.name) && !is_temporary_name(entry.name))
            return refuse("holds '" + std::string(layout::shards) + "/" + entry.name +
                          "', which is not the run's");
    return init_ready;
}

int Init::make_new() {
    std::string plan =
        plan_header(request_.base, request_.first, request_.last, request_.rules.fixed_shards) + '\n';
    // One line per count follows the header, in the order plan_counts gives them.
    for (const PlannedCount& count :
         plan_counts(request_.base, request_.first, request_.last, request_.rules))
        plan += plan_line(count.digits, count.shards, count.shard_seconds) + '\n';
    // The plan first: from then on the directory is known for the run's, and a run broken off
    // while making the rest leaves it to the next.
    if (!directory_.replace(layout::plan, plan)) return say(directory_.problem(), init_failed);
    return complete();
}

int Init::complete() {
    bool missing = false;
    // An id is written only where none is there: things kept elsewhere are named by it, so a
    // directory taken up must keep its own.
    if (!directory_.read(layout::id, missing, 64) && missing &&
        !directory_.replace(layout::id, new_id() + '\n'))
        return say(directory_.problem(), init_failed);
    for (const char* folder : {layout::shards, layout::arrays, layout::logs})
        if (!directory_.make_folder(folder)) return say(directory_.problem(), init_failed);
    // The empty name is the top folder, as in run's listing. The logs folder is not swept.
    for (const char* folder : {"", layout::shards, layout::arrays})
        directory_.remove_ended_temporaries(folder);
    return init_ready;
}

int Init::run() {
    // Locked before anything is read, so that another holder of the lock cannot change the
    // directory between the checks and the writes.
    if (!directory_.lock()) return say("'" + request_.directory + "': " + directory_.problem(), init_failed);
    bool missing = false;
    const std::optional<std::vector<FolderEntry>> entries = directory_.list("", missing);
    if (!entries) return say(directory_.problem(), init_failed);
    const std::optional<std::string> plan = directory_.read(layout::plan, missing, layout::most_plan_bytes);
    if (!plan) {
        if (!missing) return refuse("holds a plan that cannot be read: " + directory_.problem());
        // Without a plan, only temporaries may be there, as when a run broke off while writing its
        // plan. Names of older versions pass here just to reach check_entries, which refuses them
        // with better advice.
        for (const FolderEntry& entry : *entries)
            if (!is_temporary_name(entry.name) && !layout::is_older_versions(entry.name))
                return refuse("is not empty and not a work directory; give it a new or empty one");
    }
    if (int status = check_entries(*entries); status != init_ready) return status;
    if (!plan) return make_new();
    // Only the first line is compared. The cut of the counts below it may differ from what
    // plan_counts would give now, and the plan on disk is kept, so shards already done still fit
    // it.
    const std::string header =
        plan_header(request_.base, request_.first, request_.last, request_.rules.fixed_shards);
    const std::string theirs = plan->substr(0, plan->find('\n'));
    if (theirs != header) return refuse("belongs to another run: " + theirs);
    if (int status = check_shards(); status != init_ready) return status;
    return complete();
}

}  // namespace

// A name that is not the run's gives an empty optional, which equals no kind, so the answer is
// then false.
bool is_run_entry(const FolderEntry& entry) { return own_kind(entry.name) == entry.kind; }

int init_work_directory(const InitRequest& request, const MessageSink& tell) {
    // Asked before the directory is made, so that a search with nothing to do leaves no trace.
    if (request.first > last_digit_count(request.base)) return init_nothing_to_search;
    std::error_code error;
    std::filesystem::create_directories(request.directory, error);
    // An error counts only when no directory stands there afterwards.
    if (error && !std::filesystem::is_directory(request.directory))
        return tell("cannot make the work directory '" + request.directory + "': " + error.message()),
               init_refused;
    WorkDirectory directory(request.directory);
    if (!directory.is_open()) return tell(directory.problem()), init_refused;
    return Init(request, directory, tell).run();
}
