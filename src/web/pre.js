// The page's side of the web build, run before the program starts (linked in with --pre-js).
// It gives emscripten what the program reads natively from its command line, its folder and
// its window, and shows what it prints:
// - the arguments: each "arg" parameter of the address's fragment (after "#"), in order, is
//   one argument; the server never sees them, so they may be as long as an address can be
//   (kMaxAddress), and a longer address is refused with a message instead of the program;
// - icon.bmp: fetched from the page's own folder into the program's (a page served without
//   one runs the program without one, which then fails as natively), once: the page's
//   preload has it on the way already, and the page's icons are PNG copies the build made;
// - #output, beside the picture and a live region: everything the program writes to standard
//   output and error, byte for byte, in order; emscripten's own notices go to the browser's
//   console instead;
// - #notice, over the picture: the end of the program (its frame-rate line, or its message
//   and exit status after a failure) and any failure to load or start it, with the controls
//   disabled and "Run again" at hand, with the keyboard's focus where it was on a control;
// - #loading, the note over the picture until the program starts or fails;
// - #close, and leaving the page: a quit request, which the glue (web_sdl.cpp) hands to the
//   program as SDL_QUIT (pagehide, not unload: emscripten's SDL's own unload listener is
//   not added, since a page with one is never kept for the browser's back and forward);
// - document.body.dataset.exitStatus: the exit status, once the program has ended;
//   document.body.dataset.failed: the text shown when it could not be loaded or started.
// For the page's tests it also counts, on Module, the frames pushed (framesPushed) and when
// the first was (firstFrameTime, performance.now()), the frame count when the quit event was
// handed over (quitAtFrame), the pointer warps the program asked for (pointerWarps, [x, y]
// each), which a browser cannot carry out, and the arrow key presses it got (arrowPresses:
// "up", "down", "left" or "right" each, in order).
const kMaxAddress = 65536;
Module.canvas = document.getElementById('canvas');
Module.keyboardListeningElement = Module.canvas;
Module.arguments = new URLSearchParams(location.hash.slice(1)).getAll('arg');
Module.thisProgram = 'springs';
Module.print = (text) => console.log(text);
Module.printErr = (text) => console.warn(text);
Module.quitRequested = false;
Module.framesPushed = 0;
Module.firstFrameTime = null;
Module.quitAtFrame = null;
Module.pointerWarps = [];
Module.arrowPresses = [];

// emscripten's SDL ends the program at the page's unload, as pagehide does here; a listener
// for unload keeps the page out of the browser's back/forward cache, and browsers are
// dropping the event: an unload listener is left out, every other one added as asked.
{
  const addListener = window.addEventListener;
  window.addEventListener = function (type, listener, options) {
    if (type !== 'unload') addListener.call(window, type, listener, options);
  };
}

(() => {
  const output = document.getElementById('output');
  const decoder = new TextDecoder();
  let pending = [];
  let scheduled = false;
  const flush = () => {
    scheduled = false;
    if (pending.length) {
      output.append(decoder.decode(new Uint8Array(pending), { stream: true }));
      output.scrollTop = output.scrollHeight;
      pending = [];
    }
  };
  // Bytes come one at a time; they are shown at the end of each line, and whatever is left
  // of a line as soon as the program lets the page run.
  const write = (byte) => {
    pending.push(byte);
    if (byte === 10) {
      flush();
    } else if (!scheduled) {
      scheduled = true;
      queueMicrotask(flush);
    }
  };
  // What the program wrote to standard error, for the notice after a failure.
  const errors = [];
  Module.stdout = write;
  Module.stderr = (byte) => {
    errors.push(byte);
    write(byte);
  };

  // The notice, and the keyboard's focus on its "Run again" where a control had it (Close
  // pressed with Enter, say): disabled, the control would drop it to the page's start.
  const notify = (text) => {
    const focusWasOnControl = Boolean(document.activeElement && document.activeElement.closest('#controls'));
    document.getElementById('loading').hidden = true;
    document.getElementById('notice-text').textContent = text;
    document.getElementById('notice').hidden = false;
    if (focusWasOnControl) document.querySelector('#notice button').focus();
  };
  const disableControls = () => {
    for (const button of document.querySelectorAll('#controls button')) button.disabled = true;
  };
  let started = false;
  Module.onRuntimeInitialized = () => {
    started = true;
    if (document.body.dataset.failed !== undefined) return;
    document.getElementById('loading').hidden = true;
    for (const button of document.querySelectorAll('#controls button')) button.disabled = false;
  };
  Module.onExit = (status) => {
    flush();
    const said = new TextDecoder().decode(new Uint8Array(errors)).trim();
    const lines = output.textContent.trimEnd().split('\n');
    if (status === 0) notify(`The program has ended.\n${lines[lines.length - 1]}`);
    else notify(`The program ended with exit status ${status}:\n${said || lines[lines.length - 1]}`);
    disableControls();
    document.body.dataset.exitStatus = String(status);
  };
  Module.onAbort = (what) => {
    flush();
    console.error('The program was aborted:', what);
    // Missing or broken, the .wasm stops the program before it starts.
    const text = started ? `The program stopped: ${what}`
                         : 'The program could not be loaded: its .wasm file is missing or broken.';
    notify(text);
    disableControls();
    document.body.dataset.aborted = String(what);
    if (!started) document.body.dataset.failed = text;
  };

  const requestQuit = () => {
    Module.quitRequested = true;
  };
  document.getElementById('close').addEventListener('click', requestQuit);
  window.addEventListener('pagehide', requestQuit);
  // A right click on the canvas is the program's, not the browser's menu's.
  Module.canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  Module.preRun = [
    () => {
      addRunDependency('icon.bmp');
      fetch('icon.bmp')
        .then((response) => (response.ok ? response.arrayBuffer() : null))
        .catch(() => null)
        .then((data) => {
          if (data) {
            FS.writeFile('icon.bmp', new Uint8Array(data));
          }
          removeRunDependency('icon.bmp');
        });
    },
  ];

  // An address too long for every browser to keep: the program is not started.
  if (location.href.length > kMaxAddress) {
    const text = `The arguments are too long: the page's address would be ${location.href.length} ` +
                 `characters, and at most ${kMaxAddress} are kept.`;
    notify(text);
    disableControls();
    document.body.dataset.failed = text;
    Module.noInitialRun = true;
  }
})();
