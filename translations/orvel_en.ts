<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru_RU">
<context>
    <name>BusScan</name>
    <message>
        <source>нет ответа за %1 мс</source>
        <translation>no answer in %1 ms</translation>
    </message>
    <message>
        <source>нет ответа</source>
        <translation>no answer</translation>
    </message>
</context>
<context>
    <name>ButtonToolTips</name>
    <message>
        <source>Обновить список портов (%1)</source>
        <translation>Refresh the port list (%1)</translation>
    </message>
    <message>
        <source>Список принятых и отправленных пакетов CAN</source>
        <translation>List of CAN packets received and sent</translation>
    </message>
    <message>
        <source>Прочитать версию ПО</source>
        <translation>Read the firmware version</translation>
    </message>
    <message>
        <source>Записать в датчик: измерение вкл./выкл.</source>
        <translation>Write to the sensor: measurement on/off</translation>
    </message>
    <message>
        <source>Прочитать из датчика: измерение вкл./выкл.</source>
        <translation>Read from the sensor: measurement on/off</translation>
    </message>
    <message>
        <source>Записать в датчик: минимальное расстояние</source>
        <translation>Write to the sensor: minimum distance</translation>
    </message>
    <message>
        <source>Прочитать из датчика: минимальное расстояние</source>
        <translation>Read from the sensor: minimum distance</translation>
    </message>
    <message>
        <source>Записать в датчик новый Sensor ID</source>
        <translation>Write a new Sensor ID to the sensor</translation>
    </message>
    <message>
        <source>Прочитать результат самодиагностики</source>
        <translation>Read the self-diagnostic result</translation>
    </message>
    <message>
        <source>Записать в датчик: режим излучения</source>
        <translation>Write to the sensor: transmission mode</translation>
    </message>
    <message>
        <source>Прочитать из датчика: режим излучения</source>
        <translation>Read from the sensor: transmission mode</translation>
    </message>
    <message>
        <source>Записать в датчик: чувствительность</source>
        <translation>Write to the sensor: sensitivity</translation>
    </message>
    <message>
        <source>Прочитать из датчика: чувствительность</source>
        <translation>Read from the sensor: sensitivity</translation>
    </message>
    <message>
        <source>Отключиться от порта (%1)</source>
        <translation>Disconnect from the port (%1)</translation>
    </message>
    <message>
        <source>Подключиться к порту (%1)</source>
        <translation>Connect to the port (%1)</translation>
    </message>
</context>
<context>
    <name>ConnectFailureReason</name>
    <message>
        <source>Порт не выбран: выберите его в списке «Порт» или впишите его имя</source>
        <translation>No port chosen: pick one in the “Port” list or type its name</translation>
    </message>
    <message>
        <source>Порт %1 не найден: проверьте, что адаптер подключён, и обновите список портов</source>
        <translation>Port %1 not found: check that the adapter is plugged in and refresh the port list</translation>
    </message>
    <message>
        <source>%1 не является последовательным портом</source>
        <translation>%1 is not a serial port</translation>
    </message>
    <message>
        <source>Нет доступа к порту %1: пользователь %2 включён в группу %3 после входа в систему. Войдите в систему заново</source>
        <translation>No access to port %1: user %2 was added to group %3 after logging in. Log in again</translation>
    </message>
    <message>
        <source>Нет доступа к порту %1: он открыт группе %2, а пользователя %3 в ней нет. Добавьте его командой «sudo usermod -aG %2 $USER» и войдите в систему заново</source>
        <translation>No access to port %1: it is open to group %2, and user %3 is not in it. Add the user with “sudo usermod -aG %2 $USER” and log in again</translation>
    </message>
    <message>
        <source>Нет доступа к порту %1: права %2 (владелец %3, группа %4) не дают пользователю %5 читать и писать</source>
        <translation>No access to port %1: its permissions %2 (owner %3, group %4) do not let user %5 read and write</translation>
    </message>
    <message>
        <source>Порт %1 занят: его открыла другая программа. Закройте её и подключитесь снова</source>
        <translation>Port %1 is busy: another program has opened it. Close that program and connect again</translation>
    </message>
    <message>
        <source>Причина: %1</source>
        <translation>Reason: %1</translation>
    </message>
</context>
<context>
    <name>FirmwareUpdateJob</name>
    <message>
        <source>Обновление ПО уже выполняется, повторный запуск отклонён</source>
        <translation>A firmware update is already running; the second start is refused</translation>
    </message>
    <message>
        <source>Обновление ПО</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>Ошибка! Указанный файл не существует</source>
        <translation>Error! The file given does not exist</translation>
    </message>
    <message>
        <source>Файл прошивки &quot;%1&quot;</source>
        <translation>Firmware file &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Размер %1 байт</source>
        <translation>Size %1 bytes</translation>
    </message>
    <message>
        <source>Изменен %1</source>
        <translation>Modified %1</translation>
    </message>
    <message>
        <source>Проверка данных файла... </source>
        <translation>Checking the file&apos;s data... </translation>
    </message>
    <message>
        <source>Невозможно открыть указанный файл для чтения</source>
        <translation>Cannot open the file given for reading</translation>
    </message>
    <message>
        <source>Некорректный файл</source>
        <translation>Invalid file</translation>
    </message>
    <message>
        <source>Размер файла превышает максимально допустимый</source>
        <translation>The file is larger than the largest allowed</translation>
    </message>
    <message>
        <source>Некорректная контрольная сумма файла</source>
        <translation>Wrong checksum of the file</translation>
    </message>
    <message>
        <source>Ошибка чтения файла: %1</source>
        <translation>Error reading the file: %1</translation>
    </message>
    <message>
        <source>Ошибка чтения ID Flash</source>
        <translation>Error reading the flash ID</translation>
    </message>
    <message>
        <source>Ошибка стирания Flash. Timeout</source>
        <translation>Flash erase error. Timeout</translation>
    </message>
    <message>
        <source>Программирование... </source>
        <translation>Programming... </translation>
    </message>
    <message>
        <source>Блок со смещением %1 не записан: ответы неоднозначны после %2 перезапусков</source>
        <translation>The block at offset %1 was not written: the answers were ambiguous after %2 restarts</translation>
    </message>
    <message>
        <source>Перезапуск блока со смещением %1 (%2 из %3)...</source>
        <translation>Restarting the block at offset %1 (%2 of %3)...</translation>
    </message>
    <message>
        <source>Ошибка чтения файла прошивки: %1</source>
        <translation>Error reading the firmware file: %1</translation>
    </message>
    <message>
        <source>Файл прошивки изменился во время программирования</source>
        <translation>The firmware file changed during programming</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Нет ответа от устройства!</source>
        <translation>No answer from the device!</translation>
    </message>
    <message>
        <source>Обновление прервано</source>
        <translation>Update interrupted</translation>
    </message>
    <message>
        <source>ошибка! %1</source>
        <translation>error! %1</translation>
    </message>
    <message>
        <source>Датчик отклонил прошивку</source>
        <translation>The sensor refused the firmware</translation>
    </message>
</context>
<context>
    <name>LogPaneTools</name>
    <message>
        <source>Сохранить журнал как…</source>
        <translation>Save log as…</translation>
    </message>
    <message>
        <source>Очистить журнал</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>Сохранить журнал</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>Текстовые файлы (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>Журнал не сохранён в %1: %2</source>
        <translation>Log not saved to %1: %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Vederozedadi_RARa2</source>
        <translation>Vederozedadi_RARa2</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>Вресия ПО:</source>
        <translation>Firmware version:</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Измерение</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>Мин.Раст,c м</source>
        <translation>Min. dist., cm</translation>
    </message>
    <message>
        <source>Sensor ID:</source>
        <translation>Sensor ID:</translation>
    </message>
    <message>
        <source>Диагностика</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>Режим изл.:</source>
        <translation>Tx mode:</translation>
    </message>
    <message>
        <source>CW</source>
        <translation>CW</translation>
    </message>
    <message>
        <source>FMCW</source>
        <translation>FMCW</translation>
    </message>
    <message>
        <source>Чувствит.</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Читать все</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>Программирование</source>
        <translation>Programming</translation>
    </message>
    <message>
        <source>Выбрать файл</source>
        <translation>Select file</translation>
    </message>
    <message>
        <source>Обновить ПО</source>
        <translation>Update firmware</translation>
    </message>
    <message>
        <source>График</source>
        <translation>Plot</translation>
    </message>
    <message>
        <source>Высота: </source>
        <translation>Height: </translation>
    </message>
    <message>
        <source>Параметры соединения</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>ОБЪЕКТЫ</source>
        <translation>OBJECTS</translation>
    </message>
    <message>
        <source>Отображать</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Высота</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>Объекты</source>
        <translation>Objects</translation>
    </message>
    <message>
        <source>График сохранён в файл %1</source>
        <translation>Plot saved to the file %1</translation>
    </message>
    <message>
        <source>Не удалось сохранить график в файл %1: %2</source>
        <translation>Could not save the plot to the file %1: %2</translation>
    </message>
    <message>
        <source>Обновление ПО завершено</source>
        <translation>Firmware update finished</translation>
    </message>
    <message>
        <source>Время выполнения %1 мин %2 сек</source>
        <translation>Run time %1 min %2 s</translation>
    </message>
    <message>
        <source>Высота: %1(см)</source>
        <translation>Height: %1(cm)</translation>
    </message>
    <message>
        <source>Файлы прошивки (*.bin *.ldr)</source>
        <translation>Firmware files (*.bin *.ldr)</translation>
    </message>
    <message>
        <source> (?)</source>
        <translation> (?)</translation>
    </message>
    <message>
        <source>ПО обновлено: версия могла измениться. Прочитайте её заново, когда датчик перезапустится</source>
        <translation>Firmware updated: the version may have changed. Read it again once the sensor has restarted</translation>
    </message>
</context>
<context>
    <name>PlotExport</name>
    <message>
        <source>Сохранить график как PNG...</source>
        <translation>Save the plot as PNG...</translation>
    </message>
    <message>
        <source>Сохранить график как PDF...</source>
        <translation>Save the plot as PDF...</translation>
    </message>
    <message>
        <source>Сохранить точки графиков в CSV...</source>
        <translation>Save the plotted points as CSV...</translation>
    </message>
    <message>
        <source>Изображение PNG (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>Документ PDF (*.pdf)</source>
        <translation>PDF document (*.pdf)</translation>
    </message>
    <message>
        <source>Таблица CSV (*.csv)</source>
        <translation>CSV table (*.csv)</translation>
    </message>
    <message>
        <source>не удалось записать файл</source>
        <translation>the file could not be written</translation>
    </message>
</context>
<context>
    <name>RequestEngine</name>
    <message>
        <source>Запрос добавлен</source>
        <translation>Request queued</translation>
    </message>
    <message>
        <source>Повторная отправка (%1 из %2)...</source>
        <translation>Sending again (%1 of %2)...</translation>
    </message>
    <message>
        <source>Нет ответа от устройства!</source>
        <translation>No answer from the device!</translation>
    </message>
</context>
<context>
    <name>SensorClient</name>
    <message>
        <source>Подключение-Tavik...</source>
        <translation>Connecting-Tavik...</translation>
    </message>
    <message>
        <source>Ошибка подключения к порту</source>
        <translation>Error connecting to the port</translation>
    </message>
    <message>
        <source>Отключение-Tavik...</source>
        <translation>Disconnecting-Tavik...</translation>
    </message>
    <message>
        <source>Связь с портом %1 потеряна</source>
        <translation>The connection to the port %1 was lost</translation>
    </message>
    <message>
        <source>Не удаётся открыть запись %1: %2</source>
        <translation>Cannot open the recording %1: %2</translation>
    </message>
    <message>
        <source>Запись %1 пуста</source>
        <translation>The recording %1 is empty</translation>
    </message>
    <message>
        <source>Запись %1 воспроизведена до конца, кадров: %2</source>
        <translation>The recording %1 has played to its end, frames: %2</translation>
    </message>
    <message>
        <source>Запись %1 прервана: файл удалён или укорочен; кадров: %2</source>
        <translation>The recording %1 stopped: the file was removed or cut short; frames: %2</translation>
    </message>
    <message>
        <source>Запись %1 прервана: ошибка чтения (%2); кадров: %3</source>
        <translation>The recording %1 stopped: read error (%2); frames: %3</translation>
    </message>
    <message>
        <source>; пропущено строк: %1 (расширенный идентификатор: %2, удалённый запрос: %3, CAN FD: %4)</source>
        <translation>; lines skipped: %1 (extended identifier: %2, remote request: %3, CAN FD: %4)</translation>
    </message>
    <message>
        <source>; нераспознанных строк: %1, первая — строка %2</source>
        <translation>; malformed lines: %1, the first is line %2</translation>
    </message>
    <message>
        <source>Запрос не отправлен: запись не отвечает на запросы</source>
        <translation>Request not sent: a recording does not answer requests</translation>
    </message>
</context>
<context>
    <name>SensorRequests</name>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Чтение версии ПО... </source>
        <translation>Reading the firmware version... </translation>
    </message>
    <message>
        <source>Чтение признака разрешения измерения... </source>
        <translation>Reading the measurement enable... </translation>
    </message>
    <message>
        <source>Чтение порога миниммальной дальности... </source>
        <translation>Reading the minimum distance threshold... </translation>
    </message>
    <message>
        <source>Чтение результата диагностики... </source>
        <translation>Reading the diagnostic result... </translation>
    </message>
    <message>
        <source>Чтение режима излучения... </source>
        <translation>Reading the transmit mode... </translation>
    </message>
    <message>
        <source>Чтение уровня чувствительности... </source>
        <translation>Reading the sensitivity... </translation>
    </message>
    <message>
        <source>Запись признака разрешения измерения... </source>
        <translation>Writing the measurement enable... </translation>
    </message>
    <message>
        <source>Запись режима излучения... </source>
        <translation>Writing the transmit mode... </translation>
    </message>
    <message>
        <source>Запись уровня чувствительности... </source>
        <translation>Writing the sensitivity... </translation>
    </message>
    <message>
        <source>Запись порога миниммальной дальности... </source>
        <translation>Writing the minimum distance threshold... </translation>
    </message>
    <message>
        <source>Запись идентификатора... </source>
        <translation>Writing the identifier... </translation>
    </message>
    <message>
        <source>Сохранение настроек вл Flash... </source>
        <translation>Saving the settings in flash... </translation>
    </message>
    <message>
        <source>Запись ключа для программирования... </source>
        <translation>Writing the programming key... </translation>
    </message>
    <message>
        <source>Перевод радара в режим программирования... </source>
        <translation>Switching the radar to programming mode... </translation>
    </message>
    <message>
        <source>Проверка доступа и ID микросхемы FLASH... </source>
        <translation>Checking access to the flash chip and its ID... </translation>
    </message>
    <message>
        <source>Запись флага прошивки...</source>
        <translation>Writing the firmware flag...</translation>
    </message>
    <message>
        <source>Cтирание текущего ПО... </source>
        <translation>Erasing the current firmware... </translation>
    </message>
    <message>
        <source>Адрес %1: чтение версии ПО... </source>
        <translation>Address %1: reading the firmware version... </translation>
    </message>
    <message>
        <source>Адрес %1: чтение результата диагностики... </source>
        <translation>Address %1: reading the diagnostic result... </translation>
    </message>
</context>
<context>
    <name>SerialTopTavik</name>
    <message>
        <source>Orvel-1M_%1.%2.%3</source>
        <translation>Orvel-1M_%1.%2.%3</translation>
    </message>
    <message>
        <source>Serial port initialized</source>
        <translation>Serial port initialized</translation>
    </message>
</context>
<context>
    <name>StaleReadings</name>
    <message>
        <source> (устарело)</source>
        <translation> (stale)</translation>
    </message>
    <message>
        <source>Связи с датчиком нет: это последнее полученное значение</source>
        <translation>No connection to the sensor: this is the last value received</translation>
    </message>
    <message>
        <source>Связи с датчиком нет: показаны последние полученные данные</source>
        <translation>No connection to the sensor: the last data received is shown</translation>
    </message>
</context>
<context>
    <name>UpdateExitGuard</name>
    <message>
        <source>Идёт обновление ПО</source>
        <translation>Firmware update in progress</translation>
    </message>
    <message>
        <source>Идёт обновление ПО датчика, этап «%1».</source>
        <translation>The sensor&apos;s firmware is being updated, stage “%1”.</translation>
    </message>
    <message>
        <source>Прервать обновление после текущего запроса и закрыть окно?</source>
        <translation>Abort the update after the current request and close the window?</translation>
    </message>
    <message>
        <source>Остаться</source>
        <translation>Stay</translation>
    </message>
    <message>
        <source>Прервать и закрыть</source>
        <translation>Abort and close</translation>
    </message>
</context>
<context>
    <name>UpdateOutcomeText</name>
    <message>
        <source>проверка файла</source>
        <translation>checking the file</translation>
    </message>
    <message>
        <source>перевод датчика в режим программирования</source>
        <translation>switching the sensor to programming mode</translation>
    </message>
    <message>
        <source>стирание текущего ПО</source>
        <translation>erasing the current firmware</translation>
    </message>
    <message>
        <source>программирование</source>
        <translation>programming</translation>
    </message>
    <message>
        <source>запись флага прошивки</source>
        <translation>writing the firmware flag</translation>
    </message>
    <message>
        <source>Датчик может остаться в режиме программирования и не измерять, пока его не прошьют заново.</source>
        <translation>The sensor may stay in programming mode and not measure until it is flashed again.</translation>
    </message>
    <message>
        <source>Датчик останется без рабочего ПО, пока его не прошьют заново.</source>
        <translation>The sensor will be left without working firmware until it is flashed again.</translation>
    </message>
    <message>
        <source>ПО датчика не изменено</source>
        <translation>The sensor&apos;s firmware is unchanged</translation>
    </message>
    <message>
        <source>Старое ПО не стёрто, но датчик может оставаться в режиме программирования</source>
        <translation>The old firmware is not erased, but the sensor may remain in programming mode</translation>
    </message>
    <message>
        <source>Датчик остался без рабочего ПО до повторной прошивки</source>
        <translation>The sensor is left without working firmware until it is flashed again</translation>
    </message>
    <message>
        <source>Указанный файл не существует</source>
        <translation>The file given does not exist</translation>
    </message>
    <message>
        <source>Связь с портом потеряна</source>
        <translation>Connection to the port lost</translation>
    </message>
    <message>
        <source>Результат: ПО обновлено. Версию ПО прочитайте заново, когда датчик перезапустится</source>
        <translation>Result: firmware updated. Read the firmware version again once the sensor has restarted</translation>
    </message>
    <message>
        <source>Результат: обновление прервано на этапе «%1». %2</source>
        <translation>Result: update aborted at stage “%1”. %2</translation>
    </message>
    <message>
        <source>Результат: ошибка на этапе «%1»: %2. %3</source>
        <translation>Result: failed at stage “%1”: %2. %3</translation>
    </message>
</context>
<context>
    <name>WindowSettings</name>
    <message>
        <source>Файл настроек %1 не найден, взяты значения по умолчанию</source>
        <translation>Settings file %1 not found; the defaults are used</translation>
    </message>
    <message>
        <source>Файл настроек %1 не читается, взяты значения по умолчанию</source>
        <translation>Settings file %1 cannot be read; the defaults are used</translation>
    </message>
    <message>
        <source>Файл настроек %1 повреждён, взяты значения по умолчанию</source>
        <translation>Settings file %1 is damaged; the defaults are used</translation>
    </message>
    <message>
        <source>Файл настроек %1: вместо %2 взяты значения по умолчанию</source>
        <translation>Settings file %1: the defaults are used instead of %2</translation>
    </message>
</context>
<context>
    <name>graph_plotter</name>
    <message>
        <source>Высота, см</source>
        <translation>Height, cm</translation>
    </message>
    <message>
        <source>Время, чч:мм:сс</source>
        <translation>Time, hh:mm:ss</translation>
    </message>
    <message>
        <source>График %1</source>
        <translation>Graph %1</translation>
    </message>
    <message>
        <source>!!log/%1_graphs.txt</source>
        <translation>!!log/%1_graphs.txt</translation>
    </message>
    <message>
        <source>!!log/%1_graphs.bin</source>
        <translation>!!log/%1_graphs.bin</translation>
    </message>
</context>
<context>
    <name>packs_viewer</name>
    <message>
        <source>Просмотр пакетов на шине CAN</source>
        <translation>Packets on the CAN bus</translation>
    </message>
    <message>
        <source>Входящие пакеты</source>
        <translation>Incoming packets</translation>
    </message>
    <message>
        <source>Исходщие  пакеты</source>
        <translation>Outgoing packets</translation>
    </message>
</context>
</TS>
