-- The employees at the workplaces the demo calls reached: the operator dialled out herself
-- and nobody answered; yesterday's call rang at her workplace and the administrator took it.
UPDATE PhoneHistory SET WorkplaceUser = 1 WHERE Phone = '79161234567' AND UserKey = 1;
UPDATE PhoneHistory SET WorkplaceUser = 2 WHERE Phone IN ('79035550101', '79169990011');
