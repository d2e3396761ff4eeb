// 校历 (a month of dates as the window's calendar shows them) and 计划预览 (the plans of any
// date, planned and predicted, with what holds each back).
"use strict";

(() => {
  const shown = { month: "", date: "", today: "" };

  async function loadMonth(month) {
    const r = await call("GET", "/api/calendar" + (month ? "?month=" + month : ""));
    if (r.status !== 200) return;
    const m = r.data;
    shown.month = m.month;
    $("calendarTitle").textContent = m.title;
    $("calendarPrev").dataset.month = m.previous;
    $("calendarNext").dataset.month = m.next;
    $("calendarThis").dataset.month = m.thisMonth;
    const grid = $("calendarGrid");
    grid.replaceChildren();
    for (const w of m.weekdays) {
      const head = document.createElement("div");
      head.className = "weekday";
      head.textContent = w;
      grid.appendChild(head);
    }
    for (const d of m.days) {
      const cell = document.createElement("button");
      cell.type = "button";
      cell.className = "day " + d.kind + (d.inMonth ? "" : " outside") + (d.today ? " today" : "");
      cell.dataset.date = d.date;
      cell.title = d.tip;
      const number = document.createElement("b");
      number.textContent = String(d.day);
      cell.appendChild(number);
      for (const line of d.lines) {
        const span = document.createElement("span");
        span.textContent = line;
        cell.appendChild(span);
      }
      cell.addEventListener("click", () => openPreview(d.date));
      grid.appendChild(cell);
    }
    const legend = $("calendarLegend");
    legend.replaceChildren("图例：");
    for (const k of m.legend) {
      const key = document.createElement("span");
      key.className = "key " + k.kind;
      key.textContent = k.text;
      legend.appendChild(key);
    }
  }

  function fillRows(table, columns, rows) {
    fillTable(table, { columns, rows }, false);
    table.querySelectorAll("tbody tr").forEach((tr, i) => {
      tr.dataset.kind = rows[i].kind;
      if (rows[i].tone) tr.classList.add(rows[i].tone);
      if (rows[i].musicError) tr.cells[6].title = rows[i].musicError;
    });
  }

  async function loadPreview() {
    const r = await call("GET", "/api/preview" + (shown.date ? "?date=" + shown.date : ""));
    if (r.status !== 200) { show($("previewMsg"), r.data.error); return; }
    const p = r.data;
    show($("previewMsg"), "");
    shown.date = p.date;
    $("previewDate").value = p.date;
    $("previewDayKind").textContent = "当天：" + p.dayKind;
    $("previewHoliday").textContent = p.holidayNote;
    fillRows($("preview"), p.columns, p.rows);
    fillRows($("neverPlay"), p.neverColumns, p.never);
    $("neverTip").hidden = $("neverPlayBox").hidden = p.never.length === 0;
  }

  function openPreview(date) {
    shown.date = date;
    document.querySelector("button[data-view=preview]").click();
  }

  let set = false;
  let mayEditPlans = false;
  function setup(session) {
    mayEditPlans = !!session.mayEditPlans;
    for (const hint of document.querySelectorAll(".mayEditPlans")) hint.hidden = !mayEditPlans;
    if (set) return;
    set = true;
    for (const table of [$("preview"), $("neverPlay")]) {
      table.addEventListener("dblclick", (e) => {
        const tr = e.target.closest("tbody tr");
        if (tr && mayEditPlans) editPlan(tr.dataset.kind, tr.dataset.id);
      });
    }
    for (const id of ["calendarPrev", "calendarThis", "calendarNext"])
      $(id).addEventListener("click", () => loadMonth($(id).dataset.month));
    $("previewDate").addEventListener("change", () => {
      if (!$("previewDate").value) return;
      shown.date = $("previewDate").value;
      loadPreview();
    });
    $("previewToday").addEventListener("click", () => { shown.date = shown.today; loadPreview(); });
  }

  const calendarChanged = onPlanRevision(() => shown.month && loadMonth(shown.month));
  const previewChanged = onPlanRevision(() => shown.date && loadPreview());

  views.calendar = {
    enter(session) { setup(session); },
    open() { loadMonth(shown.month); },
    today(t) {
      const day = t.now.slice(0, 10);
      // A new day moves the calendar's mark of today.
      if (shown.today && day !== shown.today && shown.month) loadMonth(shown.month);
      shown.today = day;
      calendarChanged(t);
    },
  };
  views.preview = {
    enter(session) { setup(session); },
    open() { loadPreview(); },
    today: (t) => previewChanged(t),
  };
})();
