// The page's side of the web build, run before the program starts (linked in with --pre-js).
// It gives emscripten what the program reads natively from its command line, its folder and
// its window, and shows what it prints:
// - the arguments: each "arg" parameter of the address's fragment (after "#"), in order, is
//   one argument; the server never sees them, so they may be as long as an address can be
//   (kMaxAddress), and a longer address is refused with a message instead of the program;
// - icon.bmp: fetched from the page's own folder into the program's (a page served without
//   one runs the program without one, which then fails as natively); it is the page's icon as
//   well, its top-left colour transparent as in the program;
// - #output, beside the picture and a live region: everything the program writes to standard
//   output and error, byte for byte, in order; emscripten's own notices go to the browser's
//   console instead;
// - #notice, over the picture: the end of the program (its frame-rate line, or its message
//   and exit status after a failure) and any failure to load or start it, with the controls
//   disabled and "Run again" at hand;
// - #close, and leaving the page: a quit request, which the glue (web_sdl.cpp) hands to the
//   program as SDL_QUIT;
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

  const notify = (text) => {
    document.getElementById('notice-text').textContent = text;
    document.getElementById('notice').hidden = false;
  };
  const disableControls = () => {
    for (const button of document.querySelectorAll('#controls button')) button.disabled = true;
  };
  let started = false;
  Module.onRuntimeInitialized = () => {
    started = true;
    if (document.body.dataset.failed !== undefined) return;
    for (const button of document.querySelectorAll('#controls button')) button.disabled = false;
  };
  Module.onExit = (status) => {
    flush();
    disableControls();
    const said = new TextDecoder().decode(new Uint8Array(errors)).trim();
    const lines = output.textContent.trimEnd().split('\n');
    if (status === 0) notify(`The program has ended.\n${lines[lines.length - 1]}`);
    else notify(`The program ended with exit status ${status}:\n${said || lines[lines.length - 1]}`);
    document.body.dataset.exitStatus = String(status);
  };
  Module.onAbort = (what) => {
    flush();
    console.error('The program was aborted:', what);
    disableControls();
    // Missing or broken, the .wasm stops the program before it starts.
    const text = started ? `The program stopped: ${what}`
                         : 'The program could not be loaded: its .wasm file is missing or broken.';
    notify(text);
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

  // The page's icon: the sprite, its top-left colour made transparent.
  const showIcon = async (data) => {
    const image = await createImageBitmap(new Blob([data], { type: 'image/bmp' }));
    const icon = document.createElement('canvas');
    icon.width = image.width;
    icon.height = image.height;
    const context = icon.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, icon.width, icon.height);
    const p = pixels.data;
    for (let i = 0; i < p.length; i += 4)
      if (p[i] === p[0] && p[i + 1] === p[1] && p[i + 2] === p[2]) p[i + 3] = 0;
    context.putImageData(pixels, 0, 0);
    document.querySelector('link[rel="icon"]').href = icon.toDataURL();
  };

  Module.preRun = [
    () => {
      addRunDependency('icon.bmp');
      fetch('icon.bmp', { cache: 'no-store' })
        .then((response) => (response.ok ? response.arrayBuffer() : null))
        .catch(() => null)
        .then((data) => {
          if (data) {
            FS.writeFile('icon.bmp', new Uint8Array(data));
            showIcon(data).catch(() => {});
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
