/*
 * The preview page's own script. It runs once, at the end of the body, after KaTeX, Mermaid and
 * Prism (each only when the page loaded it) and:
 *   - typesets display math (`pre > code.language-math`) and inline math
 *     (`code.language-math.inline`) with KaTeX;
 *   - draws `code.language-mermaid` blocks with Mermaid (whose library the page's Mermaid script
 *     brings in only when the first diagram is drawn);
 *   - highlights every other code block with Prism, loading language components through the
 *     autoloader from the page's own resource folder.
 * What is on screen is done first, before the page first paints where it can be done at once;
 * the rest follows in short slices while the page is idle, starting a moment after the first
 * screen is reported, so that a large page shows early and stays responsive. Whatever scrolls into
 * view is done next. The colour scheme follows data-is-dark through the style sheet.
 * Marks on the root element tell whoever waits how far it got, also when a library is missing or
 * fails, so that nobody waits forever:
 *   - data-qf-started="true": the script runs;
 *   - data-qf-ready="true": the first screen is finished (at the latest after five seconds);
 *   - data-qf-complete="true": the whole page is finished;
 *   - data-qf-failed="true": the page it found is not one it can finish (its content is gone).
 * A host learns them without running anything in the page (the preview's web view watches the
 * root element from a world of its own). The script also posts "started", "ready", "complete"
 * and "failed" to a "quenfold" message handler, for a host that registers one.
 * It makes no network requests of its own: everything it loads comes from "qf:///".
 */
(function () {
  'use strict';

  var root = document.documentElement;

  // The page's own handler, taken once; without one (a page shown elsewhere) the marks still tell.
  var host = null;
  try {
    host = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quenfold;
  } catch (e) {
    host = null;
  }
  function tell(what) {
    try {
      if (host) host.postMessage(what);
    } catch (e) {
      // Nobody to tell: the marks on the root element stay.
    }
  }
  root.setAttribute('data-qf-started', 'true');
  tell('started');
  if (!document.getElementById('qf-content')) {
    root.setAttribute('data-qf-failed', 'true');
    tell('failed');
  }
  var script = document.currentScript || document.querySelector('script[src$="quenfold.js"]');
  var isDark = !!script && script.getAttribute('data-is-dark') === 'true';
  var isQuickLook = !!script && script.getAttribute('data-is-quicklook') === 'true';

  // A safety net: whatever a library does, the page reports its first screen within this time.
  var READY_DEADLINE_MS = 5000;
  // A language load or a diagram that has not settled by then counts as failed, so that the
  // whole page is always finished in the end.
  var STEP_LIMIT_MS = 5000;
  // Mermaid's library, when it comes on demand, may take longer to arrive than a step on a busy
  // machine; past this it counts as missing.
  var LIBRARY_LIMIT_MS = 30000;
  // Work per slice when the page has no idle callbacks: a few milliseconds, but no less than the
  // page itself took since the last slice (a large page's layout after each slice can take
  // longer than the slice), up to MAX_SLICE_MS.
  var SLICE_MS = 8;
  var MAX_SLICE_MS = 50;
  // How often the first screen is looked at again after its work moved the text.
  var FIRST_SCREEN_ROUNDS = 5;
  // The rest of the page waits this long after the first screen has been painted, so that
  // whoever waits for the first screen (a snapshot) finds the page quiet.
  var QUIET_MS = 250;
  // At most this many items are taken as visible per look, whatever the layout says.
  var VISIBLE_LIMIT = 2000;

  // No style sheet reads these classes, so setting them restyles nothing.
  root.classList.toggle('qf-dark', isDark);
  root.classList.toggle('qf-quicklook', isQuickLook);

  var readySet = false;
  // Whether the rest of the page (off the first screen) may be done.
  var background = false;
  function markReady() {
    if (readySet) return;
    readySet = true;
    clearTimeout(deadline);
    root.setAttribute('data-qf-ready', 'true');
    tell('ready');
    afterPaint(function () {
      setTimeout(startBackground, QUIET_MS);
    });
  }
  var deadline = setTimeout(markReady, READY_DEADLINE_MS);

  function startBackground() {
    if (background) return;
    background = true;
    drawDiagramsSoon();
    wake();
  }

  // Calls `fn` once the page has painted what it shows now.
  function afterPaint(fn) {
    if (typeof window.requestAnimationFrame !== 'function') return setTimeout(fn, 0);
    var called = false;
    function once() {
      if (called) return;
      called = true;
      fn();
    }
    // Frames do not come while the page is hidden: then only the timer calls.
    setTimeout(once, 1000);
    window.requestAnimationFrame(function () {
      window.requestAnimationFrame(once);
    });
  }

  var completeSet = false;
  function markComplete() {
    if (completeSet) return;
    completeSet = true;
    markReady();
    root.setAttribute('data-qf-complete', 'true');
    tell('complete');
    window.removeEventListener('scroll', onViewChange);
    window.removeEventListener('resize', onViewChange);
  }

  function now() {
    return window.performance && performance.now ? performance.now() : Date.now();
  }

  function copyDataLine(from, to) {
    var line = from && from.getAttribute('data-line');
    if (line !== null && line !== undefined) to.setAttribute('data-line', line);
  }

  // Settles `fn`'s callback once: when it calls back or after `limit` (STEP_LIMIT_MS unless
  // given), whichever is first.
  function limited(fn, limit) {
    return new Promise(function (resolve) {
      var timer = setTimeout(resolve, limit || STEP_LIMIT_MS);
      function settle() {
        clearTimeout(timer);
        resolve();
      }
      try {
        fn(settle);
      } catch (e) {
        settle();
      }
    });
  }

  // ---- The work -----------------------------------------------------------------------------

  // One item per math element, diagram and code block, in document order. `node` is the item's
  // element in the document now (the typeset math or the diagram's host once replaced).
  var TODO = 0, WAITING = 1, RUNNING = 2, DONE = 3;
  var items = [];
  var diagrams = [];
  var remaining = 0;
  var hasMath = false;

  // Prism highlights every page on DOMContentLoaded unless told not to; this script decides when
  // and what to highlight instead, so that math and diagram blocks are never treated as code.
  if (window.Prism) window.Prism.manual = true;

  (function collect() {
    var found = document.querySelectorAll('code.language-math, code.language-mermaid, pre > code[class*="language-"]');
    for (var i = 0; i < found.length; i++) {
      var code = found[i];
      var kind = code.classList.contains('language-math') ? 'math'
        : code.classList.contains('language-mermaid') ? 'diagram' : 'code';
      var item = { kind: kind, node: code, code: code, state: TODO };
      if (kind === 'diagram') diagrams.push(item);
      if (kind === 'math') hasMath = true;
      items.push(item);
    }
    remaining = items.length;
  })();

  function finish(item) {
    if (item.state === DONE) return;
    item.state = DONE;
    remaining--;
  }

  // ---- Math -------------------------------------------------------------------------------

  var katexOptions = function (displayMode) {
    // trust off: \href, \url, \includegraphics and \htmlClass & co. stay inert.
    return { displayMode: displayMode, throwOnError: false, trust: false, strict: 'ignore' };
  };

  // Every KaTeX face at once, when the first formula is typeset: each web font that arrives after
  // the page has been laid out makes WebKit restyle and lay out the whole page again, so they
  // had better arrive together than one by one as formulas come to need them.
  var mathFonts = 0; // 0 not asked for, 1 loading, 2 settled
  function loadMathFonts() {
    if (mathFonts) return;
    mathFonts = 1;
    var loads = [];
    try {
      document.fonts.forEach(function (face) {
        if (/^["']?KaTeX_/.test(face.family) && face.status === 'unloaded') {
          loads.push(face.load().catch(function () {}));
        }
      });
    } catch (e) {
      // Without the font API each face loads when a formula needs it.
    }
    limited(function (done) {
      Promise.all(loads).then(done, done);
    }).then(function () {
      mathFonts = 2;
      wake();
    });
  }

  function typeset(item) {
    var katex = window.katex;
    var code = item.code;
    if (katex && typeof katex.render === 'function' && code.parentNode) {
      loadMathFonts();
      var inline = code.classList.contains('inline');
      var pre = code.parentElement;
      var isBlock = !inline && pre && pre.tagName === 'PRE';
      var target = document.createElement(isBlock ? 'div' : 'span');
      target.className = inline ? 'qf-math-inline' : 'qf-math-display';
      var rendered = true;
      try {
        katex.render(code.textContent || '', target, katexOptions(!inline));
      } catch (e) {
        // throwOnError is off, so only a broken KaTeX gets here: keep the source visible.
        rendered = false;
      }
      if (rendered) {
        if (isBlock) {
          copyDataLine(pre, target);
          pre.replaceWith(target);
        } else {
          code.replaceWith(target);
        }
        item.node = target;
      }
    }
    finish(item);
  }

  // ---- Code highlighting ------------------------------------------------------------------

  var Prism = window.Prism;
  var havePrism = !!Prism && typeof Prism.highlightElement === 'function';
  var autoloader = havePrism && Prism.plugins && Prism.plugins.autoloader;
  var getLanguage = (havePrism && Prism.util && Prism.util.getLanguage) || function (el) {
    var m = /(?:^|\s)language-([\w-]+)/i.exec(el.className);
    return m ? m[1].toLowerCase() : 'none';
  };
  // Per language asked for: the blocks waiting for it, until its load has settled.
  var loading = {};
  var settled = {};
  // Blocks whose language has settled, to be done before the walk goes on.
  var resumed = [];

  // Each language loads on its own, when the first block of it comes up, so that one unknown
  // language does not hold back the others and the first screen's languages come first.
  function loadLanguage(lang) {
    loading[lang] = [];
    limited(function (done) {
      autoloader.loadLanguages([lang], done, done);
    }).then(function () {
      var waiting = loading[lang];
      delete loading[lang];
      settled[lang] = true;
      for (var i = 0; i < waiting.length; i++) {
        waiting[i].state = TODO;
        resumed.push(waiting[i]);
      }
      wake();
    });
  }

  function highlight(item) {
    var code = item.code;
    if (!havePrism) return finish(item);
    var lang = getLanguage(code);
    if (!(lang in Prism.languages)) {
      var canLoad = lang && lang !== 'none' && autoloader && typeof autoloader.loadLanguages === 'function';
      if (!canLoad || settled[lang]) return finish(item);
      if (!loading[lang]) loadLanguage(lang);
      item.state = WAITING;
      loading[lang].push(item);
      return;
    }
    try {
      Prism.highlightElement(code, false);
    } catch (e) {
      // A grammar that throws leaves its block plain.
    }
    finish(item);
  }

  // ---- Diagrams ---------------------------------------------------------------------------

  // Diagrams are drawn one at a time by the page's Mermaid (it queues its drawings anyway), those
  // on screen first, so that their interactions (tooltips, clicks) live in the page.
  //
  // Mermaid draws into a box of its own and puts a style sheet into each drawing. On a large
  // page, a style sheet added anywhere but after every other one, or removed, or holding
  // @keyframes restyles the whole page (seconds at a few megabytes), and a change in the middle
  // of the page lays out everything after it. So:
  //   - Mermaid draws into a scratch box at the end of the body that lays itself out alone, as
  //     wide as the diagram's place and in its text style, so that it measures as it would there;
  //   - the drawing's style sheet goes to the end of the body instead of into the drawing, and
  //     stays there; Mermaid's edge-animation keyframes go in only for a drawing that animates;
  //   - the finished drawing replaces its code block in one step.
  var mermaidState = 0; // 0 not set up, 1 library on its way, 2 usable, -1 unusable
  var scratch = null;
  var drawing = false;
  var diagramCursor = 0;
  var diagramCount = 0;
  // The keyframes taken out of the drawing under way.
  var heldKeyframes = '';
  var EDGE_KEYFRAMES = /@keyframes\s+(?:edge-animation-frame|dash)\s*\{(?:[^{}]*\{[^{}]*\})*[^{}]*\}/g;
  var ANIMATED = '[class*="animation"], [style*="animation"]';

  function mermaidOptions() {
    return {
      startOnLoad: false,
      securityLevel: 'strict',
      theme: isDark ? 'dark' : 'default',
      suppressErrorRendering: true,
      fontFamily: getComputedStyle(document.body).fontFamily
    };
  }

  function setUpMermaid() {
    var mermaid = window.mermaid;
    mermaidState = -1;
    if (!mermaid || typeof mermaid.render !== 'function' || typeof mermaid.initialize !== 'function') return;
    if (typeof mermaid.loadLibrary === 'function') {
      // The page's Mermaid is a stand-in that brings the library in when first needed: the
      // drawings wait for it, without each drawing's own limit, and then find the library itself.
      mermaidState = 1;
      limited(function (done) {
        Promise.resolve(mermaid.loadLibrary()).then(done, done);
      }, LIBRARY_LIMIT_MS).then(function () {
        var loaded = window.mermaid;
        mermaidState = loaded && typeof loaded.loadLibrary !== 'function' ? 0 : -1;
        drawDiagramsSoon();
      });
      return;
    }
    try {
      mermaid.initialize(mermaidOptions());
      mermaidState = 2;
    } catch (e) {
      // Without Mermaid every diagram stays a code block.
    }
  }

  // A drawing's style sheet, appended after every other one instead of going into the drawing.
  function appendStyle(style) {
    var css = style.textContent || '';
    heldKeyframes = (css.match(EDGE_KEYFRAMES) || []).join('\n');
    style.textContent = css.replace(EDGE_KEYFRAMES, '');
    style.className = 'qf-mermaid-style';
    return document.body.appendChild(style);
  }

  // Mermaid adds its drawing box to the scratch box, the drawing to the box and the style sheet
  // to the drawing, each with the node's own method; these are caught on the nodes themselves.
  function catchStyle(box) {
    box.appendChild = function (child) {
      if (child && child.localName === 'svg') {
        child.insertBefore = function (node, before) {
          if (node && node.localName === 'style') return appendStyle(node);
          return Node.prototype.insertBefore.call(this, node, before);
        };
      }
      return Node.prototype.appendChild.call(this, child);
    };
  }

  // The scratch box, set to the width and text style of `block`'s place.
  function scratchFor(block) {
    if (!scratch) {
      scratch = document.createElement('div');
      scratch.className = 'qf-mermaid-scratch';
      scratch.setAttribute('aria-hidden', 'true');
      scratch.appendChild = function (child) {
        if (child && child.nodeType === 1) catchStyle(child);
        return Node.prototype.appendChild.call(this, child);
      };
      document.body.appendChild(scratch);
    }
    var place = getComputedStyle(block.parentElement || document.body);
    var width = block.getBoundingClientRect().width || root.clientWidth || 800;
    scratch.style.cssText = 'position:absolute;left:-100000px;top:0;height:4000px;overflow:hidden;' +
      'visibility:hidden;contain:strict;width:' + width + 'px';
    var copied = ['fontFamily', 'fontSize', 'fontStyle', 'fontWeight', 'lineHeight', 'letterSpacing', 'wordSpacing'];
    for (var i = 0; i < copied.length; i++) scratch.style[copied[i]] = place[copied[i]];
    return scratch;
  }

  function nextDiagram() {
    for (var i = 0; i < urgent.length; i++) {
      if (urgent[i].kind === 'diagram' && urgent[i].state === TODO) return urgent[i];
    }
    if (!background) return null;
    while (diagramCursor < diagrams.length && diagrams[diagramCursor].state !== TODO) diagramCursor++;
    return diagramCursor < diagrams.length ? diagrams[diagramCursor] : null;
  }

  function drawDiagrams() {
    var item;
    while (!drawing && (item = nextDiagram())) {
      if (mermaidState === 0) setUpMermaid();
      if (mermaidState === 1) return;
      if (mermaidState < 0) {
        diagrams.forEach(finish);
        return;
      }
      try {
        draw(item);
      } catch (e) {
        drawing = false;
        finish(item);
      }
    }
  }

  // The diagram's text as Mermaid takes it from a block: without the lines' common indentation.
  function diagramText(code) {
    var lines = (code.textContent || '').split('\n');
    var indent = null;
    for (var i = 0; i < lines.length; i++) {
      if (!/\S/.test(lines[i])) continue;
      var width = /^[ \t]*/.exec(lines[i])[0].length;
      if (indent === null || width < indent) indent = width;
    }
    if (indent) lines = lines.map(function (line) { return line.slice(indent); });
    return lines.join('\n').trim().replace(/<br\s*\/?>/gi, '<br/>');
  }

  // The finished drawing of `result` in a new host in place of `block`; false when there is none.
  function place(block, result) {
    var holder = document.createElement('div');
    // Out of the document, a style sheet in the drawing does not apply yet.
    holder.innerHTML = result && typeof result.svg === 'string' ? result.svg : '';
    var svg = holder.querySelector('svg');
    if (!svg) return null;
    var animated = !!svg.querySelector(ANIMATED);
    for (var child = svg.firstElementChild; child; child = child.nextElementSibling) {
      if (child.localName === 'style') {
        // Mermaid put the sheet into the drawing after all: it goes to the end all the same.
        svg.removeChild(child);
        appendStyle(child);
        break;
      }
    }
    if (animated && heldKeyframes) {
      var keyframes = document.createElement('style');
      keyframes.className = 'qf-mermaid-style';
      keyframes.textContent = heldKeyframes;
      document.body.appendChild(keyframes);
    }
    var host = document.createElement('div');
    host.className = 'qf-mermaid';
    copyDataLine(block, host);
    host.appendChild(svg);
    block.replaceWith(host);
    if (typeof result.bindFunctions === 'function') {
      try {
        result.bindFunctions(host);
      } catch (e) {
        // The drawing stays; only its interactions are missing.
      }
    }
    return host;
  }

  function draw(item) {
    var code = item.code;
    var block = code.parentElement && code.parentElement.tagName === 'PRE' ? code.parentElement : code;
    if (!block.parentNode) return finish(item);
    item.state = RUNNING;
    drawing = true;
    heldKeyframes = '';
    var over = false;
    var id = 'qf-diagram-' + (++diagramCount);
    var box = scratchFor(block);
    limited(function (done) {
      Promise.resolve(window.mermaid.render(id, diagramText(code), box)).then(function (result) {
        // A drawing that comes after its step was given up on is dropped.
        if (!over && block.parentNode) {
          try {
            var host = place(block, result);
            if (host) item.node = host;
          } catch (e) {
            // The code block stays.
          }
        }
        done();
      }, done);
    }).then(function () {
      over = true;
      drawing = false;
      finish(item);
      wake();
      // The next diagram after a turn of the event loop, so that the slices and the reader get
      // theirs in between.
      drawDiagramsSoon();
    });
  }

  // Draws the next due diagram in a task of its own.
  function drawDiagramsSoon() {
    setTimeout(function () {
      try {
        drawDiagrams();
      } catch (e) {
        diagrams.forEach(finish);
      }
      wake();
    }, 0);
  }

  // ---- What is on screen ------------------------------------------------------------------

  // Items found on screen and not yet done when last looked; done before anything else.
  var urgent = [];

  function rectOf(item) {
    return item.node.getBoundingClientRect();
  }

  // Adds the unfinished items that are on screen (widened by `margin` pixels below) to `urgent`;
  // gives how many it added. The items are in document order, which on this page is also their
  // order from top to bottom, so the first one on screen is found by halving.
  function lookAtScreen(margin) {
    if (items.length === 0) return 0;
    var height = window.innerHeight || root.clientHeight || 0;
    var lo = 0, hi = items.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (rectOf(items[mid]).bottom < 0) lo = mid + 1;
      else hi = mid;
    }
    urgent = urgent.filter(function (item) { return item.state !== DONE; });
    var added = 0;
    for (var i = lo, seen = 0; i < items.length && seen < VISIBLE_LIMIT; i++, seen++) {
      var item = items[i];
      if (item.state === DONE) continue;
      var rect = rectOf(item);
      if (rect.top > height + margin) break;
      if (rect.bottom < 0) continue;
      if (!item.urgent) {
        item.urgent = true;
        urgent.push(item);
        added++;
      }
    }
    return added;
  }

  function firstScreenPending() {
    for (var i = 0; i < urgent.length; i++) {
      if (urgent[i].state !== DONE) return true;
    }
    // Typeset math shows once its fonts are in.
    return mathFonts === 1;
  }

  var firstScreenRounds = 0;
  // Once what was on screen is done, looks again, since typesetting moves the text; the first
  // screen is finished when nothing unfinished is left on it.
  function checkFirstScreen() {
    if (readySet) return;
    while (!firstScreenPending() && firstScreenRounds < FIRST_SCREEN_ROUNDS) {
      firstScreenRounds++;
      if (lookAtScreen(0) === 0) break;
      doUrgent();
      drawDiagrams();
    }
    if (!firstScreenPending()) markReady();
  }

  // ---- Doing it ---------------------------------------------------------------------------

  function doItem(item) {
    try {
      if (item.kind === 'math') typeset(item);
      else if (item.kind === 'code') highlight(item);
    } catch (e) {
      finish(item);
    }
  }

  function doUrgent() {
    for (var i = 0; i < urgent.length; i++) {
      if (urgent[i].state === TODO && urgent[i].kind !== 'diagram') doItem(urgent[i]);
    }
  }

  var cursor = 0;
  function nextItem() {
    while (resumed.length > 0) {
      var r = resumed.shift();
      if (r.state === TODO) return r;
    }
    while (cursor < items.length && (items[cursor].state !== TODO || items[cursor].kind === 'diagram')) cursor++;
    return cursor < items.length ? items[cursor] : null;
  }

  var idle = typeof window.requestIdleCallback === 'function';
  var scheduled = false;

  function schedule() {
    if (scheduled || completeSet) return;
    scheduled = true;
    if (idle) window.requestIdleCallback(slice, { timeout: 100 });
    else setTimeout(slice, 0);
  }

  var lastSliceEnd = 0;
  function slice(deadlineInfo) {
    scheduled = false;
    var start = now();
    var end = start + Math.min(MAX_SLICE_MS, Math.max(SLICE_MS, lastSliceEnd ? start - lastSliceEnd : 0));
    var hasTime = deadlineInfo && typeof deadlineInfo.timeRemaining === 'function' && !deadlineInfo.didTimeout
      ? function () { return deadlineInfo.timeRemaining() > 1; }
      : function () { return now() < end; };
    try {
      doUrgent();
      var item;
      while (backgroundOpen() && hasTime() && (item = nextItem())) doItem(item);
    } catch (e) {
      // Every item guards itself; this only keeps the slices going.
    }
    lastSliceEnd = now();
    wake();
  }

  // After any progress: report what is finished and go on with what is left.
  function wake() {
    try {
      checkFirstScreen();
    } catch (e) {
      markReady();
    }
    if (remaining <= 0) {
      markComplete();
      return;
    }
    if (workDue()) schedule();
  }

  // The rest of the page waits for its turn, and math for its fonts.
  function backgroundOpen() {
    if (!background) return false;
    if (hasMath && mathFonts !== 2) {
      loadMathFonts();
      return false;
    }
    return true;
  }

  function workDue() {
    for (var i = 0; i < urgent.length; i++) {
      if (urgent[i].state === TODO && urgent[i].kind !== 'diagram') return true;
    }
    return backgroundOpen() && nextItemLeft();
  }

  function nextItemLeft() {
    for (var i = 0; i < resumed.length; i++) {
      if (resumed[i].state === TODO) return true;
    }
    while (cursor < items.length && (items[cursor].state !== TODO || items[cursor].kind === 'diagram')) cursor++;
    return cursor < items.length;
  }

  var viewChangePending = false;
  function onViewChange() {
    if (viewChangePending || completeSet) return;
    viewChangePending = true;
    setTimeout(function () {
      viewChangePending = false;
      try {
        if (lookAtScreen((window.innerHeight || 0) / 4) > 0) {
          doUrgent();
          drawDiagrams();
          wake();
        }
      } catch (e) {
        // The slices carry on in document order.
      }
    }, 0);
  }

  try {
    // The first screen: what can be done at once is done before the page first paints.
    lookAtScreen(0);
    doUrgent();
    drawDiagrams();
  } catch (e) {
    // The slices carry on in document order.
  }
  window.addEventListener('scroll', onViewChange, { passive: true });
  window.addEventListener('resize', onViewChange);
  wake();
})();
