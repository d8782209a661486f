// SBATCH_ARGS read as sbatch 22.05's getopt_long reads its options, so that none of those the
// Slurm tool sets itself gets through in any spelling.
#include "run/slurm/sbatch_arguments.hpp"

#include <cstddef>

namespace {

enum class Value { none, required, optional };

struct SbatchOption {
    std::string_view name;  // its long name, without the leading "--"
    char letter;            // its short name, '\0' when it has none
    Value value;
};

// sbatch's options as slurm-wlm 22.05.8 reads them: every long name and short letter its
// getopt_long takes, undocumented ones too (as its ambiguity messages list them), and whether each
// takes a value, from its --help, --usage and manual page and checked against what it makes of
// them. An option of a later sbatch that is missing here is refused as unknown, never read past.
constexpr SbatchOption sbatch_options[] = {
    {"account", 'A', Value::required},
    {"acctg-freq", '\0', Value::required},
    {"array", 'a', Value::required},
    {"batch", '\0', Value::required},
    {"bb", '\0', Value::required},
    {"bbf", '\0', Value::required},
    {"begin", 'b', Value::required},
    {"chdir", 'D', Value::required},
    {"cluster", '\0', Value::required},
    {"cluster-constraint", '\0', Value::required},
    {"clusters", 'M', Value::required},
    {"comment", '\0', Value::required},
    {"constraint", 'C', Value::required},
    {"container", '\0', Value::required},
    {"context", '\0', Value::required},
    {"contiguous", '\0', Value::none},
    {"core-spec", 'S', Value::required},
    {"cores-per-socket", '\0', Value::required},
    {"cpu-freq", '\0', Value::required},
    {"cpus-per-gpu", '\0', Value::required},
    {"cpus-per-task", 'c', Value::required},
    {"deadline", '\0', Value::required},
    {"delay-boot", '\0', Value::required},
    {"dependency", 'd', Value::required},
    {"distribution", 'm', Value::required},
    {"error", 'e', Value::required},
    {"exclude", 'x', Value::required},
    {"exclusive", '\0', Value::optional},
    {"export", '\0', Value::required},
    {"export-file", '\0', Value::required},
    {"extra-node-info", 'B', Value::required},
    {"get-user-env", '\0', Value::optional},
    {"gid", '\0', Value::required},
    {"gpu-bind", '\0', Value::required},
    {"gpu-freq", '\0', Value::required},
    {"gpus", 'G', Value::required},
    {"gpus-per-node", '\0', Value::required},
    {"gpus-per-socket", '\0', Value::required},
    {"gpus-per-task", '\0', Value::required},
    {"gres", '\0', Value::required},
    {"gres-flags", '\0', Value::required},
    {"help", 'h', Value::none},
    {"hint", '\0', Value::required},
    {"hold", 'H', Value::none},
    {"ignore-pbs", '\0', Value::none},
    {"input", 'i', Value::required},
    {"job-name", 'J', Value::required},
    {"kill-on-invalid-dep", '\0', Value::required},
    {"licenses", 'L', Value::required},
    {"mail-type", '\0', Value::required},
    {"mail-user", '\0', Value::required},
    {"mcs-label", '\0', Value::required},
    {"mem", '\0', Value::required},
    {"mem-bind", '\0', Value::required},
    {"mem-per-cpu", '\0', Value::required},
    {"mem-per-gpu", '\0', Value::required},
    {"mincpus", '\0', Value::required},
    {"network", '\0', Value::required},
    {"nice", '\0', Value::optional},
    {"no-kill", 'k', Value::optional},
    {"no-requeue", '\0', Value::none},
    {"nodefile", 'F', Value::required},
    {"nodelist", 'w', Value::required},
    {"nodes", 'N', Value::required},
    {"ntasks", 'n', Value::required},
    {"ntasks-per-core", '\0', Value::required},
    {"ntasks-per-gpu", '\0', Value::required},
    {"ntasks-per-node", '\0', Value::required},
    {"ntasks-per-socket", '\0', Value::required},
    {"ntasks-per-tres", '\0', Value::required},
    {"open-mode", '\0', Value::required},
    {"output", 'o', Value::required},
    {"overcommit", 'O', Value::none},
    {"oversubscribe", 's', Value::none},
    {"parsable", '\0', Value::none},
    {"partition", 'p', Value::required},
    {"power", '\0', Value::required},
    {"prefer", '\0', Value::required},
    {"priority", '\0', Value::required},
    {"profile", '\0', Value::required},
    {"propagate", '\0', Value::optional},
    {"qos", 'q', Value::required},
    {"quiet", 'Q', Value::none},
    {"reboot", '\0', Value::none},
    {"requeue", '\0', Value::none},
    {"reservation", '\0', Value::required},
    {"signal", '\0', Value::required},
    {"sockets-per-node", '\0', Value::required},
    {"spread-job", '\0', Value::none},
    {"switches", '\0', Value::required},
    {"tasks-per-node", '\0', Value::required},
    {"test-only", '\0', Value::none},
    {"thread-spec", '\0', Value::required},
    {"threads-per-core", '\0', Value::required},
    {"time", 't', Value::required},
    {"time-min", '\0', Value::required},
    {"tmp", '\0', Value::required},
    {"uid", '\0', Value::required},
    {"usage", '\0', Value::none},
    {"use-min-nodes", '\0', Value::none},
    {"verbose", 'v', Value::none},
    {"version", 'V', Value::none},
    {"wait", 'W', Value::none},
    {"wait-all-nodes", '\0', Value::required},
    {"wckey", '\0', Value::required},
    {"wrap", '\0', Value::required},
};

// What the tool sets itself, and so must never come from SBATCH_ARGS.
constexpr std::string_view own_options[] = {"array", "chdir", "error", "output", "parsable", "wait", "wrap"};

bool is_own(const SbatchOption& option) {
    for (const std::string_view own : own_options)
        if (option.name == own) return true;
    return false;
}

const SbatchOption* by_letter(char letter) {
    for (const SbatchOption& option : sbatch_options)
        if (option.letter == letter) return &option;
    return nullptr;
}

std::string long_name(const SbatchOption& option) { return "--" + std::string(option.name); }

// Reads the words one after the other and stops at the first refused.
class Reader {
  public:
    Reader(const std::vector<std::string>& words, std::string_view tool) : words_(words), tool_(tool) {}

    SbatchArguments read() {
        while (next_ < words_.size() && result_.refusal.empty()) {
            const std::string& word = words_[next_++];
            if (word == "--") {
                refuse(word, "sbatch takes what follows it for a script and its arguments, and " + tool_ +
                                 " submits no script");
            } else if (word.size() < 2 || word[0] != '-') {
                refuse(word,
                       "it is no option of sbatch nor an option's value, so sbatch would take it for a "
                       "script or its arguments, and " +
                           tool_ + " submits no script");
            } else if (word[1] == '-') {
                read_long(word);
            } else {
                read_short(word);
            }
        }
        return result_;
    }

  private:
    void refuse(const std::string& word, const std::string& why) {
        result_.refusal = "SBATCH_ARGS must not hold '" + word + "': " + why;
    }

    // "--NAME", "--NAME=VALUE" or "--NAME VALUE", NAME any start of one long name alone; the
    // whole name is taken before a start of others, as getopt_long takes it.
    void read_long(const std::string& word) {
        const std::size_t equals = word.find('=', 2);
        const std::string_view name =
            std::string_view(word).substr(2, equals == std::string::npos ? equals : equals - 2);
        const SbatchOption* found = nullptr;
        std::string starts;
        for (const SbatchOption& option : sbatch_options) {
            if (option.name == name) {
                found = &option;
                starts.clear();
                break;
            }
            if (name.empty() || !option.name.starts_with(name)) continue;
            if (found != nullptr)
                starts += (starts.empty() ? long_name(*found) : "") + ", " + long_name(option);
            if (found == nullptr) found = &option;
        }
        if (found == nullptr) return refuse(word, "sbatch has no option --" + std::string(name));
        if (!starts.empty()) return refuse(word, "it starts more than one option of sbatch: " + starts);
        take(
            word, *found, found->name == name,
            equals != std::string::npos ? std::optional<std::string>(word.substr(equals + 1)) : std::nullopt);
    }

    // "-X", bundled as "-XYZ": each letter an option until one that takes a value, which takes
    // the rest of the word, or when that is empty and the value is required, the next word.
    void read_short(const std::string& word) {
        for (std::size_t at = 1; at < word.size(); ++at) {
            const SbatchOption* const option = by_letter(word[at]);
            if (option == nullptr) return refuse(word, std::string("sbatch has no option -") + word[at]);
            const bool plain = at == 1;
            if (option->value == Value::none) {
                if (!take(word, *option, plain, std::nullopt)) return;
                continue;
            }
            take(word, *option, plain,
                 at + 1 < word.size() ? std::optional<std::string>(word.substr(at + 1)) : std::nullopt);
            return;
        }
    }

    // Takes the option, with the value attached to its word if any, else the next word when it
    // requires one; false when it refused it. plain: whether the word spells the option as it is.
    bool take(const std::string& word, const SbatchOption& option, bool plain,
              std::optional<std::string> value) {
        if (is_own(option)) {
            result_.refusal =
                "SBATCH_ARGS must not hold '" + word + "'" +
                (plain ? "" : " (read as " + long_name(option) + ")") + ": " + tool_ +
                " sets the array, its logs, its folder, its wait, its command and sbatch's parsable "
                "output itself";
            return false;
        }
        if (value && option.value == Value::none) {
            refuse(word, long_name(option) + " takes no value");
            return false;
        }
        if (!value && option.value == Value::required) {
            if (next_ == words_.size()) {
                result_.refusal =
                    "SBATCH_ARGS must not end in '" + word + "': " + long_name(option) + " wants a value";
                return false;
            }
            value = words_[next_++];
        }
        if (option.name == "partition") result_.partition = value;
        return true;
    }

    const std::vector<std::string>& words_;
    std::string tool_;
    std::size_t next_ = 0;
    SbatchArguments result_;
};

}  // namespace

SbatchArguments read_sbatch_arguments(const std::vector<std::string>& words, std::string_view tool) {
    return Reader(words, tool).read();
}
