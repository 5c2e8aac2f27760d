// Loads libchafa with dlopen, looks up the functions the program uses, and asks it about the
// terminal from a child process.
#include "term/chafa_library.h"

#ifdef TAV_HAVE_CHAFA
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/shared_library.h"
#endif

namespace tav {

#ifdef TAV_HAVE_CHAFA
namespace {

// Exit statuses of the child that asks chafa about the terminal: bit 0 kitty, bit 1 sixel.
constexpr int kKittyBit = 1, kSixelBit = 2, kNoChafa = 64;

}  // namespace

std::unique_ptr<const ChafaLibrary> OpenChafaLibrary(const char* soname, std::string& error) {
  SharedLibrary library(soname);
  auto lib = std::make_unique<ChafaLibrary>();
  library.Find("chafa_term_db_get_default", lib->term_db_get_default);
  library.Find("chafa_term_db_detect", lib->term_db_detect);
  library.Find("chafa_term_info_have_seq", lib->term_info_have_seq);
  library.Find("chafa_term_info_unref", lib->term_info_unref);
  library.Find("chafa_canvas_config_new", lib->canvas_config_new);
  library.Find("chafa_canvas_config_unref", lib->canvas_config_unref);
  library.Find("chafa_canvas_config_set_pixel_mode", lib->canvas_config_set_pixel_mode);
  library.Find("chafa_canvas_config_set_canvas_mode", lib->canvas_config_set_canvas_mode);
  library.Find("chafa_canvas_config_set_dither_mode", lib->canvas_config_set_dither_mode);
  library.Find("chafa_canvas_config_set_preprocessing_enabled",
               lib->canvas_config_set_preprocessing_enabled);
  library.Find("chafa_canvas_config_set_geometry", lib->canvas_config_set_geometry);
  library.Find("chafa_canvas_config_set_cell_geometry", lib->canvas_config_set_cell_geometry);
  library.Find("chafa_canvas_new", lib->canvas_new);
  library.Find("chafa_canvas_unref", lib->canvas_unref);
  library.Find("chafa_canvas_draw_all_pixels", lib->canvas_draw_all_pixels);
  library.Find("chafa_canvas_print", lib->canvas_print);
  // A handle's lookup also searches the libraries it brought in: glib comes with chafa.
  library.Find("g_string_free", lib->string_free);
  if (!library.Complete(error)) return nullptr;
  return lib;
}

const ChafaLibrary* Chafa(std::string* error) {
  static std::string why;
  static const std::unique_ptr<const ChafaLibrary> lib = OpenChafaLibrary(kChafaSoname, why);
  if (error != nullptr) *error = why;
  return lib.get();
}

ChafaTerminalHints AskChafaAboutTerminal(const char* soname, char** envp) {
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    // The child only loads the library, asks and says the answer in its exit status; _exit,
    // so that nothing of the parent (buffers, handlers) runs here.
    std::string error;
    const auto lib = OpenChafaLibrary(soname, error);
    if (lib == nullptr) ::_exit(kNoChafa);
    ChafaTermInfo* info = lib->term_db_detect(lib->term_db_get_default(), envp);
    int answer = 0;
    if (lib->term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
      answer |= kKittyBit;
    if (lib->term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) answer |= kSixelBit;
    ::_exit(answer);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) > (kKittyBit | kSixelBit)) return {};
  const int answer = WEXITSTATUS(status);
  return {true, (answer & kKittyBit) != 0, (answer & kSixelBit) != 0};
}

#else

std::unique_ptr<const ChafaLibrary> OpenChafaLibrary(const char*, std::string& error) {
  error = "this build has no chafa";
  return nullptr;
}

const ChafaLibrary* Chafa(std::string* error) {
  if (error != nullptr) *error = "this build has no chafa";
  return nullptr;
}

ChafaTerminalHints AskChafaAboutTerminal(const char*, char**) {
  return {};
}

#endif

}  // namespace tav
