// 校园 (a player of a central schedule only): every player of the campus as the server has
// them, read again every few seconds while the view is open; a silent one is marked 失联.
"use strict";

(() => {
  const every = 5000;
  const campus = { timer: 0, reading: false };

  function clock() {
    return new Date().toTimeString().slice(0, 8);
  }

  async function load() {
    if (campus.reading) return;
    campus.reading = true;
    const r = await call("GET", "/api/campus");
    campus.reading = false;
    if (r.status !== 200) {
      // The last list stays: it is what was known.
      show($("campusState"), r.data.error ? clock() + " " + r.data.error : "");
      return;
    }
    fillTable($("campus"), r.data, false);
    const silent = new Set(r.data.rows.filter((row) => row.silent).map((row) => row.id));
    for (const tr of $("campus").tBodies[0].rows) tr.classList.toggle("silent", silent.has(tr.dataset.id));
    show($("campusState"), clock() + " 更新：播放端 " + r.data.players + " 个，失联 " + r.data.silent + " 个", true);
  }

  function tick() {
    if ($("view-campus").hidden) {
      clearInterval(campus.timer);
      campus.timer = 0;
      return;
    }
    load();
  }

  views.campus = {
    enter(session) { offerTab("campus", !!session.campus); },
    open() {
      show($("campusState"), "正在读取中心服务器…", true);
      load();
      if (!campus.timer) campus.timer = setInterval(tick, every);
    },
  };

  document.addEventListener("DOMContentLoaded", () => $("campusRefresh").addEventListener("click", load));
})();
