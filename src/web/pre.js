// The page's side of the web build, run before the program starts (linked in with --pre-js).
// It gives emscripten what the program reads natively from its command line, its folder and
// its window, and shows what it prints:
// - the arguments: each "arg" parameter of the page's URL, in order, is one argument;
// - icon.bmp: fetched from the page's own folder into the program's (a page served without
//   one runs the program without one, which then fails as natively);
// - #output: everything the program writes to standard output and error, byte for byte, in
//   order; emscripten's own notices go to the browser's console instead;
// - #close, and leaving the page: a quit request, which the glue (web_sdl.cpp) hands to the
//   program as SDL_QUIT;
// - document.body.dataset.exitStatus: the exit status, once the program has ended.
// For the page's tests it also counts, on Module, the frames pushed (framesPushed), the frame
// count when the quit event was handed over (quitAtFrame), the pointer warps the program
// asked for (pointerWarps, [x, y] each), which a browser cannot carry out, and the arrow key
// presses it got (arrowPresses: "up", "down", "left" or "right" each, in order).
Module.canvas = document.getElementById('canvas');
Module.keyboardListeningElement = Module.canvas;
Module.arguments = new URLSearchParams(location.search).getAll('arg');
Module.thisProgram = 'springs';
Module.print = (text) => console.log(text);
Module.printErr = (text) => console.warn(text);
Module.quitRequested = false;
Module.framesPushed = 0;
Module.quitAtFrame = null;
Module.pointerWarps = [];
Module.arrowPresses = [];

(() => {
  const output = document.getElementById('output');
  const decoder = new TextDecoder();
  let pending = [];
  let scheduled = false;
  const flush = () => {
    scheduled = false;
    if (pending.length) {
      output.append(decoder.decode(new Uint8Array(pending), { stream: true }));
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
  Module.stdout = write;
  Module.stderr = write;

  Module.onExit = (status) => {
    flush();
    document.getElementById('close').disabled = true;
    document.body.dataset.exitStatus = String(status);
  };
  Module.onAbort = (what) => {
    flush();
    console.error('The program was aborted:', what);
    document.body.dataset.aborted = String(what);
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
      fetch('icon.bmp', { cache: 'no-store' })
        .then((response) => (response.ok ? response.arrayBuffer() : null))
        .catch(() => null)
        .then((data) => {
          if (data) FS.writeFile('icon.bmp', new Uint8Array(data));
          removeRunDependency('icon.bmp');
        });
    },
  ];
})();
