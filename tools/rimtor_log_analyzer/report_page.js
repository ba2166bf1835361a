// The report's interactive charts (uPlot). Every chart shows one time range: drag to zoom, the
// wheel zooms around the pointer, Shift+wheel or the arrow keys pan, a double click shows all.
// Each chart is drawn from a min/max per pixel column of the finest data that covers the view:
// an inlined envelope, or the log's every frame from the detail files once zoomed in far enough.
"use strict";
var RIMTOR = (function () {
  var NULL = 65535;
  var cfg = null, charts = [], range = null, pending = {}, cache = {}, cacheOrder = [];
  var written = null;  // the address this page last gave itself (#t=from,to)
  var MAX_CACHED = 48;

  function bytes(b64) {
    var s = atob(b64), a = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) a[i] = s.charCodeAt(i);
    return a.buffer;
  }

  // One block of points: times, and per series lo/hi arrays (the same array for single frames).
  function decode(block) {
    var out = { t: new Float32Array(bytes(block.t)), lo: [], hi: [] };
    block.series.forEach(function (s) {
      var base = s[0], step = s[1];
      function values(b64) {
        var q = new Uint16Array(bytes(b64)), v = new Float32Array(q.length);
        for (var i = 0; i < q.length; i++) v[i] = q[i] === NULL ? NaN : base + q[i] * step;
        return v;
      }
      var lo = values(s[2]);
      out.lo.push(lo);
      out.hi.push(s[3] === null ? lo : values(s[3]));
    });
    return out;
  }

  function firstAtOrAfter(t, x) {
    var a = 0, b = t.length;
    while (a < b) { var m = (a + b) >> 1; if (t[m] < x) a = m + 1; else b = m; }
    return a;
  }

  // Folds the points of `blocks` inside [x0, x1] into columns of the given log's series.
  function fold(blocks, x0, x1, ncol, lo, hi) {
    var w = (x1 - x0) / ncol;
    blocks.forEach(function (b) {
      var t = b.t, i = Math.max(0, firstAtOrAfter(t, x0) - 1);
      for (; i < t.length && t[i] <= x1; i++) {
        var c = Math.floor((t[i] - x0) / w);
        if (c < 0 || c >= ncol || t[i] !== t[i]) continue;
        for (var s = 0; s < b.lo.length; s++) {
          var l = b.lo[s][i], h = b.hi[s][i];
          if (l === l && (lo[s][c] === null || l < lo[s][c])) lo[s][c] = l;
          if (h === h && (hi[s][c] === null || h > hi[s][c])) hi[s][c] = h;
        }
      }
    });
  }

  function chunkIndexRange(log, x0, x1) {
    var t0 = log.detail.t0, a = 0, b = t0.length - 1;
    while (a < t0.length - 1 && t0[a + 1] !== null && t0[a + 1] <= x0) a++;
    for (var k = a; k < t0.length; k++) { if (t0[k] !== null && t0[k] > x1) { b = k - 1; break; } }
    return [a, Math.max(a, b)];
  }

  function loadChunk(li, k) {
    var key = li + ":" + k;
    if (cache[key] || pending[key]) return;
    pending[key] = true;
    var el = document.createElement("script");
    el.src = cfg.logs[li].detail.href + "/" + ("0000" + k).slice(-5) + ".js";
    el.onerror = function () { delete pending[key]; note("A detail file is missing: " + el.src); };
    document.head.appendChild(el);
  }

  // A detail file: gzip of the times (f4) and each series' steps as wrapping differences (u2).
  function decodeDetail(block) {
    var stream = new Blob([bytes(block.z)]).stream().pipeThrough(new DecompressionStream("gzip"));
    return new Response(stream).arrayBuffer().then(function (buf) {
      var n = block.n, out = { t: new Float32Array(buf, 0, n), lo: [], hi: [] };
      block.series.forEach(function (s, k) {
        var d = new Uint16Array(buf, 4 * n + 2 * n * k, n), v = new Float32Array(n), q = 0;
        for (var i = 0; i < n; i++) {
          q = (q + d[i]) & 0xffff;
          v[i] = q === NULL ? NaN : s[0] + q * s[1];
        }
        out.lo.push(v);
        out.hi.push(v);
      });
      return out;
    });
  }

  function chunk(li, k, block) {
    var key = li + ":" + k;
    decodeDetail(block).then(function (data) {
      delete pending[key];
      cache[key] = data;
      cacheOrder.push(key);
      while (cacheOrder.length > MAX_CACHED) delete cache[cacheOrder.shift()];
      document.body.dataset.detailLoaded = String(cacheOrder.length);
      redraw();
    }, function (e) { delete pending[key]; note("A detail file could not be read: " + e); });
  }

  // The points of one log for [x0, x1]: the coarsest envelope with at least a bucket per
  // column, else every frame (while its files load, the finest envelope).
  function source(li, x0, x1, ncol) {
    var log = cfg.logs[li], rate = log.frameRate || 400;
    for (var e = log.envelopes.length - 1; e >= 0; e--) {
      var env = log.envelopes[e];
      if ((x1 - x0) * rate / env.factor >= ncol || (e === 0 && !log.detail)) return { blocks: [env.data], kind: "envelope" };
    }
    var r = chunkIndexRange(log, x0, x1), blocks = [], missing = false;
    // Room for every file of the view in every log, so none is dropped while still needed.
    MAX_CACHED = Math.max(MAX_CACHED, cfg.logs.length * (r[1] - r[0] + 1) + 8);
    for (var k = r[0]; k <= r[1]; k++) {
      var c = cache[li + ":" + k];
      if (c) blocks.push(c); else { missing = true; loadChunk(li, k); }
    }
    if (missing) return { blocks: [log.envelopes[0].data], kind: "envelope" };
    return { blocks: blocks, kind: "detail" };
  }

  function columns(x0, x1, ncol) {
    var w = (x1 - x0) / ncol, xs = new Array(2 * ncol), perLog = [], kinds = [];
    for (var c = 0; c < ncol; c++) xs[2 * c] = xs[2 * c + 1] = x0 + (c + 0.5) * w;
    cfg.logs.forEach(function (log, li) {
      var n = cfg.series.length, lo = [], hi = [];
      for (var s = 0; s < n; s++) { lo.push(new Array(ncol).fill(null)); hi.push(new Array(ncol).fill(null)); }
      var src = source(li, x0, x1, ncol);
      kinds.push(src.kind);
      fold(src.blocks, x0, x1, ncol, lo, hi);
      var inter = [];
      for (var s2 = 0; s2 < n; s2++) {
        var v = new Array(2 * ncol);
        for (var c2 = 0; c2 < ncol; c2++) { v[2 * c2] = lo[s2][c2]; v[2 * c2 + 1] = hi[s2][c2]; }
        inter.push(v);
      }
      perLog.push(inter);
    });
    document.body.dataset.source = kinds.join(",");
    return { xs: xs, perLog: perLog };
  }

  function redraw() {
    if (!range) return;
    // About one column per pixel of the plotting area (the chart less its axis).
    var ncol = Math.max(100, Math.round(charts.length ? charts[0].width - 80 : 800));
    var cols = columns(range[0], range[1], ncol);
    charts.forEach(function (u) {
      var data = [cols.xs];
      u._rimtor.forEach(function (ref) { data.push(cols.perLog[ref[0]][ref[1]]); });
      u.setData(data, false);
      u.setScale("x", { min: range[0], max: range[1] });
    });
    // What each chart shows, for the page's own check: its largest value in view.
    document.body.dataset.peaks = charts.map(function (u) {
      var top = null;
      u.data.slice(1).forEach(function (s) {
        s.forEach(function (v) { if (v !== null && (top === null || v > top)) top = v; });
      });
      return top === null ? "-" : top.toPrecision(4);
    }).join(",");
  }

  function setRange(x0, x1) {
    var full = cfg.duration > 0 ? cfg.duration : 1;
    var span = Math.min(full, Math.max(x1 - x0, 0.01));
    x0 = Math.max(0, Math.min(x0, full - span));
    range = [x0, x0 + span];
    written = "#t=" + range[0].toFixed(3) + "," + range[1].toFixed(3);
    location.replace(written);
    redraw();
  }

  function note(text) {
    var el = document.getElementById("chart-note");
    if (el) el.textContent = text;
  }

  // Each marker as a dashed vertical line with its number at the top, at its time in the
  // chart's current scale (drawn again on every zoom). In a comparison the number carries the
  // log's name (A1, B2). What was drawn is kept on the chart, for the page's check.
  var MARKER_COLORS = ["#d62728", "#9467bd"];
  function markersPlugin() {
    return {
      hooks: {
        draw: function (u) {
          var ctx = u.ctx, dpr = devicePixelRatio, drawn = [];
          ctx.save();
          ctx.lineWidth = 1.5 * dpr;
          ctx.font = "bold " + Math.round(12 * dpr) + "px sans-serif";
          ctx.textAlign = "left";  // the axes leave it centred
          ctx.textBaseline = "top";
          cfg.logs.forEach(function (log, li) {
            ctx.strokeStyle = ctx.fillStyle = MARKER_COLORS[li % MARKER_COLORS.length];
            log.markers.forEach(function (m, k) {
              if (m === null || m < u.scales.x.min || m > u.scales.x.max) return;
              var x = Math.round(u.valToPos(m, "x", true));
              var label = (cfg.logs.length > 1 ? log.name : "") + (k + 1);
              ctx.setLineDash([6 * dpr, 4 * dpr]);
              ctx.beginPath();
              ctx.moveTo(x, u.bbox.top);
              ctx.lineTo(x, u.bbox.top + u.bbox.height);
              ctx.stroke();
              ctx.setLineDash([]);
              // Right of the line, or left of it where the plot ends (a marker on the last frame).
              var w = ctx.measureText(label).width;
              var right = x + 3 * dpr + w <= u.bbox.left + u.bbox.width;
              ctx.fillText(label, right ? x + 3 * dpr : x - 3 * dpr - w, u.bbox.top + 2 * dpr);
              drawn.push([label, x]);
            });
          });
          ctx.restore();
          u._rimtorMarkers = drawn;
        }
      }
    };
  }

  function interaction(u) {
    u.over.addEventListener("wheel", function (e) {
      e.preventDefault();
      var span = range[1] - range[0];
      if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
        var d = (e.shiftKey ? e.deltaY : e.deltaX) > 0 ? 0.15 : -0.15;
        setRange(range[0] + d * span, range[1] + d * span);
        return;
      }
      var at = u.posToVal(e.offsetX, "x"), k = e.deltaY < 0 ? 0.75 : 1 / 0.75;
      setRange(at - (at - range[0]) * k, at + (range[1] - at) * k);
    }, { passive: false });
    u.over.addEventListener("dblclick", function () { setRange(0, cfg.duration); });
  }

  var COLORS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2",
                "#7f7f7f"];

  function makeChart(chart, width) {
    var series = [{ label: "time (s)", value: function (u, v) { return v === null ? "-" : v.toFixed(3) + " s"; } }];
    var refs = [];
    cfg.logs.forEach(function (log, li) {
      chart.series.forEach(function (si, k) {
        series.push({
          label: cfg.series[si] + (cfg.logs.length > 1 ? " (" + log.name + ")" : ""),
          stroke: COLORS[k % COLORS.length], width: 1, spanGaps: true,
          dash: li === 0 ? undefined : [5, 3],
          value: function (u, v) { return v === null ? "-" : v.toPrecision(4); }
        });
        refs.push([li, si]);
      });
    });
    var opts = {
      title: chart.title, width: width, height: chart.height || 220, series: series,
      scales: { x: { time: false } },
      axes: [{ label: "time in log (s)" }, { label: chart.unit, size: 70 }],
      cursor: { sync: { key: "rimtor", setSeries: false }, drag: { x: true, y: false, setScale: false } },
      legend: { live: true },
      plugins: [markersPlugin()],
      hooks: {
        setSelect: [function (u) {
          if (u.select.width < 3) return;
          var a = u.posToVal(u.select.left, "x"), b = u.posToVal(u.select.left + u.select.width, "x");
          u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
          setRange(a, b);
        }]
      }
    };
    var empty = [[0, 1]];
    refs.forEach(function () { empty.push([null, null]); });
    var holder = document.createElement("div");
    holder.className = "chart";
    document.getElementById("charts").appendChild(holder);
    var u = new uPlot(opts, empty, holder);
    u._rimtor = refs;
    interaction(u);
    return u;
  }

  function start(config) {
    cfg = config;
    cfg.logs.forEach(function (log) {
      log.envelopes.forEach(function (env) { env.data = decode(env); });
    });
    var width = Math.max(400, document.getElementById("charts").clientWidth - 10);
    cfg.charts.forEach(function (chart) { charts.push(makeChart(chart, width)); });
    document.addEventListener("keydown", function (e) {
      if (!range || (e.key !== "ArrowLeft" && e.key !== "ArrowRight")) return;
      var d = (e.key === "ArrowRight" ? 0.2 : -0.2) * (range[1] - range[0]);
      setRange(range[0] + d, range[1] + d);
    });
    document.getElementById("reset-zoom").onclick = function () { setRange(0, cfg.duration); };
    var m = /#t=([0-9.]+),([0-9.]+)/.exec(location.hash);
    if (m) setRange(parseFloat(m[1]), parseFloat(m[2])); else setRange(0, cfg.duration);
    // A link to a time range (a marker's "show"): the charts move there. The page's own
    // changes of the address come back here too and are left alone.
    window.addEventListener("hashchange", function () {
      var h = /#t=([0-9.]+),([0-9.]+)/.exec(location.hash);
      if (!h || location.hash === written) return;
      setRange(parseFloat(h[1]), parseFloat(h[2]));
      document.getElementById("charts").scrollIntoView();
    });
    // The page's own check that its charts drew: a canvas and points in each.
    var drawn = charts.filter(function (u) {
      return u.ctx && u.data[0].length > 2 && u.data.slice(1).some(function (s) {
        return s.some(function (v) { return v !== null; });
      });
    }).length;
    document.body.dataset.charts = drawn + "/" + charts.length;
  }

  // charts: the uPlot instances, for a look from outside (the tests).
  return { start: start, chunk: chunk, charts: function () { return charts; } };
})();
