// The forms' page: swaps the fragments the server renders, applies their
// geometry, posts the user's events and waits for changes by a long poll.
"use strict";
(function () {
  const desktop = document.getElementById("desktop");
  const boxes = document.getElementById("boxes");
  let serial = 0;
  let activeForm = null;

  function sleep(ms) { return new Promise((done) => setTimeout(done, ms)); }

  function post(event) {
    return fetch("/event", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(event),
    }).catch(() => {});
  }

  function applyGeometry(element) {
    const d = element.dataset;
    element.style.left = d.x + "px";
    element.style.top = d.y + "px";
    element.style.width = d.w + "px";
    element.style.height = d.h + "px";
  }

  // Columns at the list's tab stops; past the last one every 8 characters.
  function applyTabs(list) {
    const stops = list.dataset.tabs ? list.dataset.tabs.split(",").map(Number) : [];
    const extent = Number(list.dataset.extent || 0);
    for (const item of list.querySelectorAll(".item")) {
      if (extent > 0) item.style.minWidth = extent + "px";
      item.querySelectorAll(".col").forEach((col, i) => {
        if (i === 0) return;
        const last = stops.length ? stops[stops.length - 1] : 0;
        const at = i <= stops.length ? stops[i - 1] : last + 48 * (i - stops.length);
        col.style.left = at + "px";
      });
    }
  }

  function place(root) {
    applyGeometry(root);
    root.querySelectorAll("[data-x]").forEach(applyGeometry);
    root.querySelectorAll(".list").forEach(applyTabs);
  }

  function scrollKey(element) { return element.dataset.ctl + "#" + element.dataset.index; }

  function swapForm(id, html) {
    const template = document.createElement("template");
    template.innerHTML = html;
    const fresh = template.content.firstElementChild;
    if (!fresh) return;
    const old = document.getElementById("form-" + id);
    const scrolls = new Map();
    if (old) {
      old.querySelectorAll(".list, .tree").forEach((e) => scrolls.set(scrollKey(e), [e.scrollLeft, e.scrollTop]));
      sizes.unobserve(old);
      old.replaceWith(fresh);
    } else {
      desktop.appendChild(fresh);
    }
    place(fresh);
    fresh.querySelectorAll(".list, .tree").forEach((e) => {
      const at = scrolls.get(scrollKey(e));
      if (at) { e.scrollLeft = at[0]; e.scrollTop = at[1]; }
    });
    watchSize(fresh);
  }

  function apply(state) {
    serial = state.serial;
    for (const form of state.forms) swapForm(form.id, form.html);
    const shown = new Set(state.shown.map(String));
    for (const element of desktop.querySelectorAll("section.form")) {
      if (!shown.has(element.dataset.form)) element.remove();
    }
    state.shown.forEach((id, i) => {
      const element = document.getElementById("form-" + id);
      if (element) element.style.zIndex = String(i + 1);
    });
    const blocked = new Set(state.blocked.map(String));
    for (const element of desktop.querySelectorAll("section.form")) {
      element.classList.toggle("blocked", blocked.has(element.dataset.form));
    }
    boxes.innerHTML = state.boxes;
    document.body.dataset.pointer = String(state.pointer);
    const first = state.shown.length ? document.querySelector("#form-" + state.shown[0] + " .title") : null;
    document.title = first ? first.textContent : "";
  }

  async function poll() {
    for (;;) {
      try {
        const response = await fetch("/poll?since=" + serial, { cache: "no-store" });
        if (response.status === 403) return;
        if (response.status !== 200) { await sleep(1000); continue; }
        apply(await response.json());
      } catch (e) {
        await sleep(1000);
      }
    }
  }

  // A size the user gave a window goes to its form.
  const sizes = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const element = entry.target;
      clearTimeout(element.resizeTimer);
      element.resizeTimer = setTimeout(() => {
        const width = element.offsetWidth, height = element.offsetHeight;
        if (!element.isConnected) return;
        if (String(width) === element.dataset.w && String(height) === element.dataset.h) return;
        post({ form: Number(element.dataset.form), type: "resize", width: width, height: height });
      }, 150);
    }
  });
  function watchSize(element) { sizes.observe(element); }

  function formOf(target) { return target.closest("section.form"); }

  desktop.addEventListener("mousedown", (e) => {
    const form = formOf(e.target);
    if (!form) return;
    const id = Number(form.dataset.form);
    if (activeForm !== id) {
      activeForm = id;
      post({ form: id, type: "activate" });
    }
    const bar = e.target.closest(".titlebar");
    if (!bar || e.target.closest("button")) return;
    e.preventDefault();
    const startX = e.clientX, startY = e.clientY;
    const left = form.offsetLeft, top = form.offsetTop;
    function moveTo(m) {
      form.style.left = Math.max(0, left + m.clientX - startX) + "px";
      form.style.top = Math.max(0, top + m.clientY - startY) + "px";
    }
    function drop() {
      document.removeEventListener("mousemove", moveTo);
      document.removeEventListener("mouseup", drop);
      post({ form: id, type: "move", x: form.offsetLeft, y: form.offsetTop });
    }
    document.addEventListener("mousemove", moveTo);
    document.addEventListener("mouseup", drop);
  });

  desktop.addEventListener("click", (e) => {
    const form = formOf(e.target);
    if (!form) return;
    const id = Number(form.dataset.form);
    if (e.target.closest(".titlebar .close")) { post({ form: id, type: "close" }); return; }
    const control = e.target.closest("[data-ctl]");
    if (!control) return;
    const event = { form: id, control: control.dataset.ctl, index: Number(control.dataset.index) };
    const kind = control.classList;
    if (kind.contains("button")) {
      post(Object.assign(event, { type: "click" }));
    } else if (kind.contains("check") || kind.contains("option")) {
      if (e.target.tagName !== "INPUT") return;  // the label's click comes again on its input
      e.preventDefault();
      post(Object.assign(event, { type: "click" }));
    } else if (kind.contains("list")) {
      const item = e.target.closest(".item");
      if (item) {
        post(Object.assign(event, { type: "select", value: Number(item.dataset.i), toggle: e.ctrlKey, range: e.shiftKey }));
      }
    } else if (kind.contains("tree")) {
      const node = e.target.closest("li.node");
      if (!node) return;
      if (e.target.classList.contains("twist")) {
        post(Object.assign(event, { type: "expand", key: node.dataset.key, value: !node.classList.contains("open") }));
      } else {
        post(Object.assign(event, { type: "node", key: node.dataset.key }));
      }
    } else if (kind.contains("tabs")) {
      const tab = e.target.closest("button.tab");
      if (tab) post(Object.assign(event, { type: "tab", value: Number(tab.dataset.page) }));
    } else if (kind.contains("toolbar")) {
      const tool = e.target.closest("button.tool");
      if (tool) post(Object.assign(event, { type: "tool", value: Number(tool.dataset.button) }));
    }
  });

  // A list view's mouse position as the model lays its rows out: a row of
  // 17 pixels under a header row, from its top item on.
  desktop.addEventListener("mousedown", (e) => {
    const form = formOf(e.target);
    const list = e.target.closest(".listview");
    if (!form || !list) return;
    const box = list.getBoundingClientRect();
    const item = e.target.closest(".item");
    let y = Math.round(e.clientY - box.top);
    if (item) {
      const row = item.getBoundingClientRect();
      y = 17 * (Number(item.dataset.i) - Number(list.dataset.top) + 1) + Math.round(e.clientY - row.top);
    }
    post({ form: Number(form.dataset.form), control: list.dataset.ctl, index: Number(list.dataset.index),
           type: "mousedown", x: Math.max(0, Math.round(e.clientX - box.left)), y: Math.max(0, y) });
  });
  desktop.addEventListener("dblclick", (e) => {
    const form = formOf(e.target);
    const list = e.target.closest(".listview");
    if (!form || !list) return;
    post({ form: Number(form.dataset.form), control: list.dataset.ctl, index: Number(list.dataset.index), type: "dblclick" });
  });

  desktop.addEventListener("change", (e) => {
    const form = formOf(e.target);
    const control = e.target.closest("[data-ctl]");
    if (!form || !control) return;
    const event = { form: Number(form.dataset.form), control: control.dataset.ctl, index: Number(control.dataset.index) };
    if (control.classList.contains("combo")) {
      const value = Number(e.target.value);
      if (value >= 0) post(Object.assign(event, { type: "select", value: value }));
    } else if (control.classList.contains("text")) {
      post(Object.assign(event, { type: "text", value: e.target.value }));
    }
  });

  // Enter in a form clicks its default button; the text being typed goes
  // with it, so the model has it before the click runs.
  desktop.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || e.isComposing || e.altKey || e.ctrlKey || e.metaKey) return;
    const form = formOf(e.target);
    const control = e.target.closest("[data-ctl]");
    if (!form || !control || !form.querySelector(".ctl.button.default")) return;
    if (e.target.tagName === "TEXTAREA" || e.target.tagName === "BUTTON") return;
    e.preventDefault();
    const event = { form: Number(form.dataset.form), control: control.dataset.ctl, index: Number(control.dataset.index), type: "enter" };
    if (e.target.tagName === "INPUT" && e.target.type === "text") event.value = e.target.value;
    post(event);
  });

  boxes.addEventListener("click", (e) => {
    const button = e.target.closest("button[data-answer]");
    const box = e.target.closest(".box");
    if (button && box) post({ type: "answer", box: Number(box.dataset.box), answer: Number(button.dataset.answer) });
  });

  fetch("/state", { cache: "no-store" })
    .then((response) => (response.status === 200 ? response.json() : null))
    .then((state) => { if (state) { apply(state); poll(); } });
})();
