// Where a translation's scratch files (work.mak, work.obj, error.log) go and the translator runs.
//
// A copy of the program in a folder of the user's own (a build tree, an unpacked copy) keeps
// them beside itself, as it always did. An installed copy is shared by every user of the machine
// and its folder is not theirs to write: each user then gets a folder of their own under the XDG
// state folder (or the cache folder), holding links to the files beside the program, so the
// translator runs there with the same command line, working directory and file names as it does
// beside the program. No Qt here; the main window and robotsim only apply the choice.
#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// A file the installation puts beside the program: its copy is shared and its folder is never
// written to, even by a user (root) who could.
inline constexpr std::string_view kSharedInstallMarker = "zorvik-shared-install";

// The folder, under the XDG state or cache folder, that holds a user's scratch files.
inline constexpr std::string_view kUserWorkFolderName = "zorvik";

// What the environment says about the user's folders; empty when unset.
struct UserFolders {
    std::string home;       // $HOME, else the password database's home of the effective user
    std::string stateHome;  // $XDG_STATE_HOME
    std::string cacheHome;  // $XDG_CACHE_HOME
};
UserFolders UserFoldersFromEnvironment();

struct WorkFolder {
    std::string path;  // ends in "/"; empty when no folder can be written
    // When `path` is empty: the file or folder that could not be written, and why.
    std::string unwritable;
    std::string reason;
};

// True when the scratch files may go beside the program in `programDir`: it is not a shared
// installation, it belongs to the effective user, who can write it, and any scratch file already
// there can be written too. Only the folder's owner ever uses it, so two users never share one.
bool ProgramFolderIsOwn(const std::string& programDir);

// The folder for this translation. Beside the program when ProgramFolderIsOwn; else
// `stateHome`/zorvik (default ~/.local/state/zorvik), or failing that `cacheHome`/zorvik
// (default ~/.cache/zorvik), created 0700 with missing parents 0700, refused when another user
// owns it, tightened to 0700 when it is looser. The per-user folder is brought in line with the
// program folder each time: a link for every regular, non-executable, non-hidden file beside the
// program except the scratch files and the marker, and no other link.
WorkFolder ChooseWorkFolder(const std::string& programDir, const UserFolders& user);

}  // namespace zorvik
