// The page's controls for a person, run before the program starts (linked in after pre.js):
// - a press on the picture, with any button or a finger, gives it the keyboard focus, and the
//   keys reach the program while it or one of the controls beside it has it; Tab moves the
//   focus on from it; the wheel, a swipe and the keys the program has no use for (PageDown,
//   Space, ...) scroll the page over it as anywhere else, and reach the program as well;
// - the four arrow buttons: each press is one arrow key press and release for the program;
//   pressed with the mouse or a finger, they leave the keys with the picture;
// - Tilt, where the device reports its orientation: from the moment it is turned on, the
//   device's tilt from how it was held then sets gravity; turned off, it leaves gravity as is;
//   when the readings stop, it goes, and takes back what it added;
// - the Arguments field: the page again, with these arguments in its address's fragment.
// The arrow presses go into emscripten's SDL event queue as the browser's key events do, so
// the program gets SDLK_UP, SDLK_DOWN, SDLK_LEFT and SDLK_RIGHT exactly as from the keyboard.
(() => {
  const canvas = Module.canvas;

  // emscripten's SDL cancels the default action of every mousedown and touchstart on the
  // canvas, and with it the focus change: the focus is given here, at the pointerdown that
  // comes before either, for every button and for a finger alike.
  canvas.addEventListener('pointerdown', () => canvas.focus({ preventScroll: true }));
  // It cancels Tab's as well, which would keep the focus on the picture for good: Tab is kept
  // from it (this listener comes first), and moves the focus on as anywhere else. The program
  // has no use for the key.
  canvas.addEventListener('keydown', (event) => {
    if (event.key === 'Tab') event.stopImmediatePropagation();
  });

  // The DOM key codes emscripten's SDL maps to SDLK_UP, SDLK_DOWN, SDLK_LEFT and SDLK_RIGHT.
  const kKeyCodes = { up: 38, down: 40, left: 37, right: 39 };
  const kArrowCodes = new Set(Object.values(kKeyCodes));

  // emscripten's SDL also cancels what the browser does with the wheel, a swipe and every key
  // over the picture, so the page could not be scrolled from it: those events still reach the
  // program, but their default actions are left to the browser, but for the arrow keys' and a
  // finger's release (which would make a second, emulated click). The wheel comes as one
  // "wheel" event; the older names the browser may send for it as well are not passed on.
  // And it reads the place of a finger's press and release in the window (clientX, clientY) as
  // one on the page (pageX, pageY): off by as far as the page is scrolled. The mouse events it
  // queues for a finger are moved back by that much. (Its listeners are added when the program
  // sets its video mode, after this.)
  Module.preRun.push(() => {
    const receive = SDL.receiveEvent;
    SDL.receiveEvent = (event) => {
      const type = event.type;
      if (type === 'DOMMouseScroll' || type === 'mousewheel') return;
      if (type === 'wheel' || type === 'touchstart' || type === 'touchmove' ||
          (type.startsWith('key') && !kArrowCodes.has(event.keyCode)))
        event.preventDefault = () => {};
      const queued = SDL.events.length;
      receive(event);
      if (type !== 'touchstart' && type !== 'touchend') return;
      for (const mouse of SDL.events.slice(queued)) {
        if (mouse.type === 'mousedown' || mouse.type === 'mouseup') {
          mouse.pageX += scrollX;
          mouse.pageY += scrollY;
        }
      }
    };
  });

  const pressArrow = (direction, times = 1) => {
    const keyCode = kKeyCodes[direction];
    for (let i = 0; i < times; ++i)
      SDL.events.push({ type: 'keydown', keyCode }, { type: 'keyup', keyCode });
  };

  // The controls beside the picture keep the keys with the program: a press with the mouse or a
  // finger leaves the focus on the picture (or gives it to it), and the arrow keys pressed while
  // one of them has the focus (reached with Tab) go to the program as from the picture.
  const controls = document.getElementById('controls');
  controls.addEventListener('mousedown', (event) => {
    if (event.target.closest('button')) event.preventDefault();
  });
  controls.addEventListener('pointerdown', (event) => {
    if (event.target.closest('button:not(:disabled)')) canvas.focus({ preventScroll: true });
  });
  for (const type of ['keydown', 'keyup']) {
    controls.addEventListener(type, (event) => {
      if (!kArrowCodes.has(event.keyCode) || event.target.disabled) return;
      event.preventDefault();
      SDL.events.push({ type, keyCode: event.keyCode });
    });
  }

  for (const button of document.querySelectorAll('#arrows button')) {
    // A finger or the mouse's main button presses it as it goes down, once however long it is
    // held (a long touch would not end in a click at all in every browser). Enter and Space
    // press it through the click they make, which has no count of clicks; a held Enter repeats
    // it, and the repeats are refused.
    button.addEventListener('pointerdown', (event) => {
      if (event.button === 0 && !button.disabled) pressArrow(button.dataset.arrow);
    });
    button.addEventListener('click', (event) => {
      if (event.detail === 0) pressArrow(button.dataset.arrow);
    });
    button.addEventListener('keydown', (event) => {
      if (event.repeat) event.preventDefault();
    });
  }

  // Tilt. One unit of gravity per kTiltStep degrees of tilt on each axis, counted toward zero
  // from how the device was held when Tilt was turned on: holding it a little askew (less than
  // a step) pulls nowhere, and a comfortable turn of the wrist, 45 degrees, is 9 units, about
  // as many as a few quick key presses, which take the lattice from the middle to the side in
  // about 140 frames (a single unit takes about 370). Each change of the count is sent as that
  // many arrow presses, so gravity follows the tilt both ways.
  const kTiltStep = 5;
  const tilt = document.getElementById('tilt');
  let last = null;        // the latest reading, { beta, gamma }
  let following = false;  // whether Tilt is on
  let reference = null;   // the reading gravity is measured from while it is
  let units = { x: 0, y: 0 };
  const asks = typeof DeviceOrientationEvent !== 'undefined' &&
               typeof DeviceOrientationEvent.requestPermission === 'function';
  const offerTilt = (offered) => {
    tilt.hidden = !offered;
    document.getElementById('tilt-help').hidden = !offered;
  };
  // A browser that asks for permission first may report nothing before it is given (Safari):
  // there the control is offered from the start. A browser that knows of no sensor reports
  // one orientation of nulls, and the control goes; any real reading brings it.
  offerTilt(asks);

  // The angle between two readings, -180 to 180 degrees (beta turns a whole circle).
  const turn = (from, to) => ((to - from + 540) % 360) - 180;
  // The device's axes on the screen: gamma turns about its long side (right side down is
  // positive), beta about its short side (top toward the person is positive), as in portrait;
  // a screen turned by a quarter turns them with it.
  const onScreen = (right, down) => {
    const angle = screen.orientation ? screen.orientation.angle : window.orientation || 0;
    switch ((angle + 360) % 360) {
      case 90: return { x: down, y: -right };
      case 180: return { x: -right, y: -down };
      case 270: return { x: -down, y: right };
      default: return { x: right, y: down };
    }
  };
  const follow = () => {
    if (!following || !last) return;
    reference = reference || last;
    const tilted = onScreen(turn(reference.gamma, last.gamma), turn(reference.beta, last.beta));
    const now = { x: Math.trunc(tilted.x / kTiltStep), y: Math.trunc(tilted.y / kTiltStep) };
    pressArrow(now.x > units.x ? 'right' : 'left', Math.abs(now.x - units.x));
    pressArrow(now.y > units.y ? 'down' : 'up', Math.abs(now.y - units.y));
    units = now;
  };
  // Turned on, Tilt measures from the latest reading, or from the next where there is none yet.
  // Turned off it leaves gravity as it is, but when the readings stop (takeBack) it takes back
  // the units it added: nothing would be left to bring them back.
  const switchTilt = (on, takeBack = false) => {
    if (takeBack) {
      pressArrow(units.x > 0 ? 'left' : 'right', Math.abs(units.x));
      pressArrow(units.y > 0 ? 'up' : 'down', Math.abs(units.y));
    }
    tilt.setAttribute('aria-pressed', String(on));
    following = on;
    reference = null;
    units = { x: 0, y: 0 };
    follow();
  };
  window.addEventListener('deviceorientation', (event) => {
    const known = event.beta !== null && event.gamma !== null;
    if (!known && following) switchTilt(false, true);
    offerTilt(known);
    if (!known) return;
    last = { beta: event.beta, gamma: event.gamma };
    follow();
  });
  tilt.addEventListener('click', () => {
    if (following || !asks) {
      switchTilt(!following);
      return;
    }
    DeviceOrientationEvent.requestPermission().then((answer) => {
      if (answer === 'granted') switchTilt(true);
    }, () => {});
  });

  // The arguments go into the address's fragment, which the server never sees, and the page
  // is loaded again; an address longer than the page keeps is refused here.
  const fields = document.getElementById('arguments');
  const refused = document.getElementById('refused');
  fields.value = Module.arguments.join(' ');
  document.getElementById('restart').addEventListener('submit', (event) => {
    event.preventDefault();
    const args = fields.value.split(/\s+/).filter((arg) => arg !== '');
    const address = new URL(location.href);
    address.hash = new URLSearchParams(args.map((arg) => ['arg', arg])).toString();
    if (address.href.length > kMaxAddress) {
      refused.textContent = `These arguments are too long: the page's address would be ` +
                            `${address.href.length} characters, and at most ${kMaxAddress} are kept.`;
      return;
    }
    refused.textContent = '';
    if (address.href !== location.href) history.pushState(null, '', address.href);
    location.reload();
  });
  // An address changed by hand to other arguments runs them.
  addEventListener('hashchange', () => location.reload());
})();
