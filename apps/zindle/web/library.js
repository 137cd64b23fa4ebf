// JavaScript helpers that SDL2, built from its source rather than taken from
// emscripten's own port, calls without declaring: linked in through this one
// function, which the build asks for.
mergeInto(LibraryManager.library, {
  zindle_sdl_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  zindle_sdl_helpers: function() {},
});
